// The program's DDE server class and its conversation class.
#pragma once
#include "shell/ddeserv.h"

// The program's server: status texts of the library are formatted and
// discarded.
class CMyClient : public CDDEServer {
    DECLARE_DYNCREATE(CMyClient)
public:
    CMyClient();
    ~CMyClient() override;
    void LogMessage(LPCSTR pszFormat, ...) override
#if defined(__GNUC__)
        __attribute__((format(printf, 2, 3)))
#endif
        ;
};

class CMyConv : public CDDEConv {
    DECLARE_DYNCREATE(CMyConv)
public:
    CMyConv();
    explicit CMyConv(CDDEServer* pServer);
    ~CMyConv() override;
};

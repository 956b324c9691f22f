#include "shell/ddeclient.h"

#include <cstdarg>
#include <cstdio>

IMPLEMENT_DYNCREATE(CMyClient, CDDEServer)

CMyClient::CMyClient() = default;
CMyClient::~CMyClient() = default;

void CMyClient::LogMessage(LPCSTR pszFormat, ...) {
    char szBuf[1024];
    va_list args;
    va_start(args, pszFormat);
    vsnprintf(szBuf, sizeof szBuf, pszFormat, args);  // a longer text is cut to fit
    va_end(args);
    (void)szBuf;  // status texts are not shown or kept
}

IMPLEMENT_DYNCREATE(CMyConv, CDDEConv)

CMyConv::CMyConv() = default;
CMyConv::CMyConv(CDDEServer* pServer) : CDDEConv(pServer) {}
CMyConv::~CMyConv() = default;

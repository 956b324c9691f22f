// DDE class library: one server object per process registers a service,
// answers the transactions for its topics and items through one callback, and
// opens conversations with other services as a client.
#pragma once
#include "afx/afx.h"
#include "dde/ddeml.h"

class CDDEServer;
class CDDETopic;

// A string handle together with the instance that owns it.
class CHSZ : public CObject {
    DECLARE_DYNCREATE(CHSZ)
public:
    CHSZ();
    CHSZ(CDDEServer* pServer, LPCSTR pszName);
    ~CHSZ() override;
    CHSZ(const CHSZ&) = delete;
    CHSZ& operator=(const CHSZ&) = delete;

    // Frees the handle held, then makes one for the text in the server's instance.
    void Create(CDDEServer* pServer, LPCSTR pszName);
    operator HSZ() const { return m_hsz; }

    HSZ m_hsz;
    DWORD m_idInst;
};

// A reference count; the object deletes itself when the last reference goes.
class CDDECountedObject : public CObject {
    DECLARE_DYNCREATE(CDDECountedObject)
public:
    CDDECountedObject();
    ~CDDECountedObject() override;

    int AddRef();
    int Release();

    int m_nRefs;
};

class CDDEItem : public CObject {
    DECLARE_DYNCREATE(CDDEItem)
public:
    CDDEItem();
    ~CDDEItem() override;

    virtual BOOL Request(UINT wFmt, void** ppData, DWORD* pdwSize);
    virtual BOOL Poke(UINT wFmt, void* pData, DWORD dwSize);
    virtual BOOL IsSupportedFormat(UINT wFmt);
    // The item's formats, ended by 0; NULL when it has none.
    virtual WORD* GetFormatList();
    virtual BOOL CanAdvise(UINT wFmt);

    CString m_strName;
    CDDETopic* m_pTopic;
};

// The base of the System topic's items: text only.
class CDDESystemItem : public CDDEItem {
    DECLARE_DYNCREATE(CDDESystemItem)
public:
    CDDESystemItem();
    ~CDDESystemItem() override;
    WORD* GetFormatList() override;
};

class CDDESystemItem_TopicList : public CDDESystemItem {
    DECLARE_DYNCREATE(CDDESystemItem_TopicList)
public:
    BOOL Request(UINT wFmt, void** ppData, DWORD* pdwSize) override;
};

class CDDESystemItem_ItemList : public CDDESystemItem {
    DECLARE_DYNCREATE(CDDESystemItem_ItemList)
public:
    BOOL Request(UINT wFmt, void** ppData, DWORD* pdwSize) override;
};

class CDDESystemItem_FormatList : public CDDESystemItem {
    DECLARE_DYNCREATE(CDDESystemItem_FormatList)
public:
    BOOL Request(UINT wFmt, void** ppData, DWORD* pdwSize) override;
};

// Lists of pointers that own nothing.
class CDDEItemList : public CObList {
    DECLARE_DYNCREATE(CDDEItemList)
public:
    CDDEItemList();
    ~CDDEItemList() override;
};

class CDDETopicList : public CObList {
    DECLARE_DYNCREATE(CDDETopicList)
public:
    CDDETopicList();
    ~CDDETopicList() override;
};

class CDDEConvList : public CObList {
    DECLARE_DYNCREATE(CDDEConvList)
public:
    CDDEConvList();
    ~CDDEConvList() override;
};

class CDDETopic : public CObject {
    DECLARE_DYNCREATE(CDDETopic)
public:
    CDDETopic();
    ~CDDETopic() override;

    virtual BOOL Request(UINT wFmt, LPCSTR pszItem, void** ppData, DWORD* pdwSize);
    virtual BOOL Poke(UINT wFmt, LPCSTR pszItem, void* pData, DWORD dwSize);
    virtual BOOL Exec(void* pData, DWORD dwSize);
    virtual CDDEItem* FindItem(LPCSTR pszItem);
    virtual BOOL CanAdvise(UINT wFmt, LPCSTR pszItem);

    CString m_strName;
    CDDEServer* m_pServer;
    CDDEItemList m_items;
};

class CDDEServerSystemTopic : public CDDETopic {
    DECLARE_DYNCREATE(CDDEServerSystemTopic)
public:
    CDDEServerSystemTopic();
    ~CDDEServerSystemTopic() override;
    BOOL Request(UINT wFmt, LPCSTR pszItem, void** ppData, DWORD* pdwSize) override;
};

// One conversation, reference counted. The server's conversation list holds
// one reference on each conversation it lists.
class CDDEConv : public CDDECountedObject {
    DECLARE_DYNCREATE(CDDEConv)
public:
    CDDEConv();
    explicit CDDEConv(CDDEServer* pServer);
    CDDEConv(CDDEServer* pServer, HCONV hConv, HSZ hszTopic);
    ~CDDEConv() override;

    virtual BOOL ConnectTo(LPCSTR pszService, LPCSTR pszTopic);
    virtual BOOL Terminate();
    virtual BOOL AdviseData(UINT wFmt, LPCSTR pszTopic, LPCSTR pszItem, void* pData, DWORD dwSize);
    // On success *ppData is a new byte array (delete[] it as BYTE*) of *pdwSize bytes.
    virtual BOOL Request(LPCSTR pszItem, void** ppData, DWORD* pdwSize);
    virtual BOOL Advise(LPCSTR pszItem);
    virtual BOOL Exec(LPCSTR pszCmd);
    virtual BOOL Poke(UINT wFmt, LPCSTR pszItem, void* pData, DWORD dwSize);

    CDDEServer* m_pServer;
    HCONV m_hConv;
    HSZ m_hszTopic;
};

class CDDEServer : public CObject {
    DECLARE_DYNCREATE(CDDEServer)
public:
    CDDEServer();
    ~CDDEServer() override;

    BOOL Create(LPCSTR pszServiceName, DWORD* pidInst = nullptr);
    void Shutdown();
    CDDETopic* FindTopic(LPCSTR pszTopic);
    CString StringFromHsz(HSZ hsz);
    CDDEConv* AddConversation(HCONV hConv, HSZ hszTopic);
    BOOL RemoveConversation(HCONV hConv);
    BOOL DoCallback(UINT wType, UINT wFmt, HCONV hConv, HSZ hszTopic, HSZ hszItem, HDDEDATA hData,
                    HDDEDATA* phReturnData);
    HDDEDATA DoWildConnect(HSZ hszTopic);

    virtual BOOL OnCreate();
    virtual UINT GetLastError();
    virtual HDDEDATA CustomCallback(UINT wType, UINT wFmt, HCONV hConv, HSZ hsz1, HSZ hsz2, HDDEDATA hData,
                                    ULONG_PTR dwData1, ULONG_PTR dwData2);
    virtual BOOL Request(UINT wFmt, LPCSTR pszTopic, LPCSTR pszItem, void** ppData, DWORD* pdwSize);
    virtual BOOL Poke(UINT wFmt, LPCSTR pszTopic, LPCSTR pszItem, void* pData, DWORD dwSize);
    virtual BOOL AdviseData(UINT wFmt, HCONV hConv, LPCSTR pszTopic, LPCSTR pszItem, void* pData, DWORD dwSize);
    virtual BOOL Exec(LPCSTR pszTopic, void* pData, DWORD dwSize);
    virtual void LogMessage(LPCSTR pszFormat, ...)
#if defined(__GNUC__)
        __attribute__((format(printf, 2, 3)))
#endif
        ;
    virtual BOOL AddTopic(CDDETopic* pTopic);
    virtual BOOL CanAdvise(UINT wFmt, LPCSTR pszTopic, LPCSTR pszItem);

    DWORD m_idInst;
    CDDETopicList m_topics;
    BOOL m_bCreated;
    CString m_strServiceName;
    CHSZ m_hszServiceName;
    CDDEConvList m_convs;
    CDDEServerSystemTopic m_sysTopic;
    CDDESystemItem_TopicList m_itemTopics;
    CDDESystemItem_ItemList m_itemSysItems;
    CDDESystemItem_ItemList m_itemTopicItemList;
    CDDESystemItem_FormatList m_itemFormats;
};

// The process's one server; set by the first Create and never reset.
extern CDDEServer* pTheServer;

HDDEDATA CALLBACK DdeServerCallback(UINT wType, UINT wFmt, HCONV hConv, HSZ hsz1, HSZ hsz2, HDDEDATA hData,
                                    ULONG_PTR dwData1, ULONG_PTR dwData2);

// Names of the standard clipboard formats 1 to 12.
extern LPCSTR StandardFormatNames[12];

CString GetFormatName(UINT wFmt);

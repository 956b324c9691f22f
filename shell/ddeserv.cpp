/*
 * Implements a DDEML service that registers a service name, keeps a list of topics that each hold
 * named items, and answers client transactions through one global callback. DdeServerCallback
 * forwards to the single server in pTheServer. DoCallback turns handles into strings and
 * dispatches to Request, Poke, Exec or CanAdvise on the server, which finds the topic and then the
 * item by case-insensitive name; the virtual methods of the item or topic give the answer.
 * Conversations, opened by clients or by ConnectTo, live in m_convs as reference-counted objects
 * that the list holds one reference to. Create must run before any string handle or conversation
 * is made, and Shutdown ends conversations before the instance is uninitialized.
 */
#include "shell/ddeserv.h"

#include <cstring>

#include "win32/globalmem.h"

// The server the callback serves; Create claims it, so while it is set any other server's Create
// returns FALSE.
CDDEServer* pTheServer = nullptr;

// Indexed by clipboard format minus one, so CF_TEXT (1) maps to "TEXT".
LPCSTR StandardFormatNames[12] = {"TEXT", "BITMAP",  "METAFILEPICT", "SYLK", "DIF",  "TIFF",
                                  "OEMTEXT", "DIB", "PALETTE", "PENDATA", "RIFF", "WAVE"};

namespace {
// Milliseconds each client transaction below waits for an answer.
const DWORD kTimeout = 5000;
}

// Formats 1 to 12 come from the table; other formats take their registered name, and an unknown
// format gives an empty string.
CString GetFormatName(UINT wFmt) {
    if (wFmt >= 1 && wFmt <= 12) return StandardFormatNames[wFmt - 1];
    char buf[256];
    int n = GetClipboardFormatNameA(wFmt, buf, sizeof buf);
    if (n <= 0) return CString();
    return CString(buf, n);
}

// ---- CHSZ ------------------------------------------------------------------

IMPLEMENT_DYNCREATE(CHSZ, CObject)

CHSZ::CHSZ() : m_hsz(nullptr), m_idInst(0) {}

// Needs the server's DDE instance, so the server's Create must have run first; before that
// m_idInst is 0.
CHSZ::CHSZ(CDDEServer* pServer, LPCSTR pszName) : m_hsz(nullptr), m_idInst(0) { Create(pServer, pszName); }

// The handle is freed with the instance it was made in, which is kept for this reason.
CHSZ::~CHSZ() {
    if (m_hsz) DdeFreeStringHandle(m_idInst, m_hsz);
}

// Frees any handle held from an earlier Create before making the new one, so calling Create twice
// does not keep two handles.
void CHSZ::Create(CDDEServer* pServer, LPCSTR pszName) {
    if (m_hsz) DdeFreeStringHandle(m_idInst, m_hsz);
    m_idInst = pServer->m_idInst;
    m_hsz = DdeCreateStringHandleA(m_idInst, pszName, CP_WINANSI);
}

// ---- CDDECountedObject -----------------------------------------------------

IMPLEMENT_DYNCREATE(CDDECountedObject, CObject)

CDDECountedObject::CDDECountedObject() : m_nRefs(0) {}
CDDECountedObject::~CDDECountedObject() = default;

// Returns the new count.
int CDDECountedObject::AddRef() { return ++m_nRefs; }

// The object deletes itself when the count reaches zero, so it must have been made with new. It
// starts at 0: one AddRef and one Release delete it.
int CDDECountedObject::Release() {
    int n = --m_nRefs;
    if (n == 0) delete this;
    return n;
}

// ---- items -----------------------------------------------------------------

IMPLEMENT_DYNCREATE(CDDEItem, CObject)

CDDEItem::CDDEItem() : m_pTopic(nullptr) {}
CDDEItem::~CDDEItem() = default;

// The base item refuses every request and poke; a subclass overrides these to serve data.
BOOL CDDEItem::Request(UINT, void**, DWORD*) { return FALSE; }
BOOL CDDEItem::Poke(UINT, void*, DWORD) { return FALSE; }

// Walks a list that ends with a zero entry; an item with no list supports no format.
BOOL CDDEItem::IsSupportedFormat(UINT wFmt) {
    WORD* p = GetFormatList();
    if (!p) return FALSE;
    for (; *p; ++p)
        if (*p == wFmt) return TRUE;
    return FALSE;
}

// With no list, IsSupportedFormat and therefore CanAdvise give FALSE for the base item.
WORD* CDDEItem::GetFormatList() { return nullptr; }

// An advise link is allowed on exactly the formats the item supports.
BOOL CDDEItem::CanAdvise(UINT wFmt) { return IsSupportedFormat(wFmt); }

IMPLEMENT_DYNCREATE(CDDESystemItem, CDDEItem)

CDDESystemItem::CDDESystemItem() = default;
CDDESystemItem::~CDDESystemItem() = default;

// System items offer text only; the static array outlives every call that returns it.
WORD* CDDESystemItem::GetFormatList() {
    static WORD formats[] = {CF_TEXT, 0};
    return formats;
}

IMPLEMENT_DYNCREATE(CDDESystemItem_TopicList, CDDESystemItem)
IMPLEMENT_DYNCREATE(CDDESystemItem_ItemList, CDDESystemItem)
IMPLEMENT_DYNCREATE(CDDESystemItem_FormatList, CDDESystemItem)

// Each class keeps its reply in one buffer shared by all its objects; the
// caller copies it before the next request to the same class.
BOOL CDDESystemItem_TopicList::Request(UINT, void** ppData, DWORD* pdwSize) {
    // Emptied at each request so the reply holds only this call's text.
    static CString s_reply;
    s_reply.Empty();
    if (m_pTopic && m_pTopic->m_pServer) {
        CDDETopicList& topics = m_pTopic->m_pServer->m_topics;
        for (POSITION pos = topics.GetHeadPosition(); pos;) {
            // pos still points at the entry being read, so a tab goes before every name but the
            // first. Topics "System" and "Data" give "System\tData", and the size 12 counts the
            // final null.
            if (pos != topics.GetHeadPosition()) s_reply += '\t';
            CDDETopic* pTopic = static_cast<CDDETopic*>(topics.GetNext(pos));
            s_reply += pTopic->m_strName;
        }
    }
    *ppData = const_cast<char*>(s_reply.GetString());
    *pdwSize = static_cast<DWORD>(s_reply.GetLength() + 1);
    return TRUE;
}

// Lists the names of the items of the topic this item is attached to, tab-separated in list order.
BOOL CDDESystemItem_ItemList::Request(UINT, void** ppData, DWORD* pdwSize) {
    static CString s_reply;
    s_reply.Empty();
    if (m_pTopic) {
        for (POSITION pos = m_pTopic->m_items.GetHeadPosition(); pos;) {
            if (pos != m_pTopic->m_items.GetHeadPosition()) s_reply += '\t';
            CDDEItem* pItem = static_cast<CDDEItem*>(m_pTopic->m_items.GetNext(pos));
            s_reply += pItem->m_strName;
        }
    }
    *ppData = const_cast<char*>(s_reply.GetString());
    *pdwSize = static_cast<DWORD>(s_reply.GetLength() + 1);
    return TRUE;
}

// Lists each distinct format of all items of the topic once, in first-seen order. Items offering
// {CF_TEXT} and {CF_TEXT, CF_DIB} give "TEXT\tDIB". At most kMaxFormats distinct formats are
// listed.
BOOL CDDESystemItem_FormatList::Request(UINT, void** ppData, DWORD* pdwSize) {
    static CString s_reply;
    s_reply.Empty();
    const int kMaxFormats = 100;
    UINT seen[kMaxFormats];
    int nSeen = 0;
    if (m_pTopic) {
        for (POSITION pos = m_pTopic->m_items.GetHeadPosition(); pos;) {
            CDDEItem* pItem = static_cast<CDDEItem*>(m_pTopic->m_items.GetNext(pos));
            WORD* pFmt = pItem->GetFormatList();
            if (!pFmt) continue;
            for (; *pFmt && nSeen < kMaxFormats; ++pFmt) {
                bool known = false;
                for (int i = 0; i < nSeen; ++i)
                    if (seen[i] == *pFmt) known = true;
                if (known) continue;
                seen[nSeen++] = *pFmt;
                // The tab is added only once a second distinct format has been stored.
                if (nSeen > 1) s_reply += '\t';
                s_reply += GetFormatName(*pFmt);
            }
        }
    }
    *ppData = const_cast<char*>(s_reply.GetString());
    *pdwSize = static_cast<DWORD>(s_reply.GetLength() + 1);
    return TRUE;
}

// ---- lists -----------------------------------------------------------------

IMPLEMENT_DYNCREATE(CDDEItemList, CObList)
IMPLEMENT_DYNCREATE(CDDETopicList, CObList)
IMPLEMENT_DYNCREATE(CDDEConvList, CObList)

CDDEItemList::CDDEItemList() = default;
// RemoveAll only drops the pointers; the lists do not delete the items, topics or conversations
// they hold.
CDDEItemList::~CDDEItemList() { RemoveAll(); }
CDDETopicList::CDDETopicList() = default;
CDDETopicList::~CDDETopicList() { RemoveAll(); }
CDDEConvList::CDDEConvList() = default;
CDDEConvList::~CDDEConvList() { RemoveAll(); }

// ---- topics ----------------------------------------------------------------

IMPLEMENT_DYNCREATE(CDDETopic, CObject)

CDDETopic::CDDETopic() : m_pServer(nullptr) {}
CDDETopic::~CDDETopic() = default;

// Returns FALSE when the topic has no item of that name; otherwise the item's answer.
BOOL CDDETopic::Request(UINT wFmt, LPCSTR pszItem, void** ppData, DWORD* pdwSize) {
    CDDEItem* pItem = FindItem(pszItem);
    if (!pItem) return FALSE;
    return pItem->Request(wFmt, ppData, pdwSize);
}

BOOL CDDETopic::Poke(UINT wFmt, LPCSTR pszItem, void* pData, DWORD dwSize) {
    CDDEItem* pItem = FindItem(pszItem);
    if (!pItem) return FALSE;
    return pItem->Poke(wFmt, pData, dwSize);
}

// The base topic refuses every execute command.
BOOL CDDETopic::Exec(void*, DWORD) { return FALSE; }

// Returns the first item in list order whose name matches regardless of case, or null.
CDDEItem* CDDETopic::FindItem(LPCSTR pszItem) {
    for (POSITION pos = m_items.GetHeadPosition(); pos;) {
        CDDEItem* pItem = static_cast<CDDEItem*>(m_items.GetNext(pos));
        if (pItem->m_strName.CompareNoCase(pszItem) == 0) return pItem;
    }
    return nullptr;
}

// Returns FALSE when the item is missing; otherwise the item decides by format.
BOOL CDDETopic::CanAdvise(UINT wFmt, LPCSTR pszItem) {
    CDDEItem* pItem = FindItem(pszItem);
    if (!pItem) return FALSE;
    return pItem->CanAdvise(wFmt);
}

IMPLEMENT_DYNCREATE(CDDEServerSystemTopic, CDDETopic)

CDDEServerSystemTopic::CDDEServerSystemTopic() = default;
CDDEServerSystemTopic::~CDDEServerSystemTopic() = default;

// Logs the item name, then answers exactly as the base topic does.
BOOL CDDEServerSystemTopic::Request(UINT wFmt, LPCSTR pszItem, void** ppData, DWORD* pdwSize) {
    m_pServer->LogMessage("System topic request: %s", pszItem);
    return CDDETopic::Request(wFmt, pszItem, ppData, pdwSize);
}

// ---- conversations ---------------------------------------------------------

IMPLEMENT_DYNCREATE(CDDEConv, CDDECountedObject)

CDDEConv::CDDEConv() : m_pServer(nullptr), m_hConv(nullptr), m_hszTopic(nullptr) {}

CDDEConv::CDDEConv(CDDEServer* pServer) : m_pServer(pServer), m_hConv(nullptr), m_hszTopic(nullptr) {}

// Used for conversations a client opened; the server makes these when a connection is confirmed.
CDDEConv::CDDEConv(CDDEServer* pServer, HCONV hConv, HSZ hszTopic)
    : m_pServer(pServer), m_hConv(hConv), m_hszTopic(hszTopic) {}

CDDEConv::~CDDEConv() {
    // A conversation that never connected, or was terminated, has no handle and is not in the
    // server's list.
    if (!m_hConv) return;
    DdeDisconnect(m_hConv);
    if (!m_pServer) return;
    // Take this object out of the server's list. Its reference there is not
    // released: the object is being destroyed already, and releasing would
    // delete it a second time when it was deleted while still listed.
    CDDEConvList& convs = m_pServer->m_convs;
    for (POSITION pos = convs.GetHeadPosition(); pos;) {
        POSITION cur = pos;
        CDDEConv* pConv = static_cast<CDDEConv*>(convs.GetNext(pos));
        // Stops at the first entry with this handle and removes it only when it is this very
        // object.
        if (pConv->m_hConv == m_hConv) {
            if (pConv == this) convs.RemoveAt(cur);
            break;
        }
    }
}

// The service and topic handles are temporary and are freed on return. On success the server's
// list holds one reference to this object.
BOOL CDDEConv::ConnectTo(LPCSTR pszService, LPCSTR pszTopic) {
    CHSZ hszService(m_pServer, pszService);
    CHSZ hszTopic(m_pServer, pszTopic);
    m_hConv = DdeConnect(m_pServer->m_idInst, hszService, hszTopic, nullptr);
    if (!m_hConv) {
        m_pServer->LogMessage("Failed to connect to %s|%s. Error %u", pszService, pszTopic, ::GetLastError());
        return FALSE;
    }
    AddRef();
    m_pServer->m_convs.AddTail(this);
    return TRUE;
}

// The extra reference keeps this object alive while RemoveConversation drops the list's reference.
// With count 1: AddRef gives 2, the removal gives 1, and the final Release gives 0 and deletes it.
// The caller must not use the object afterwards. Clearing m_hConv keeps a later destructor from
// disconnecting again.
BOOL CDDEConv::Terminate() {
    if (!m_hConv) return FALSE;
    AddRef();  // keeps the object alive until the last step
    HCONV hConv = m_hConv;
    DdeDisconnect(hConv);
    m_pServer->RemoveConversation(hConv);
    m_hConv = nullptr;
    Release();
    return TRUE;
}

// The base conversation accepts no advise data.
BOOL CDDEConv::AdviseData(UINT, LPCSTR, LPCSTR, void*, DWORD) { return FALSE; }

// Makes a synchronous text request. On success the caller owns a copy made with new[]; at least
// one byte is allocated even when the reply is empty. On failure the outputs are null and 0.
BOOL CDDEConv::Request(LPCSTR pszItem, void** ppData, DWORD* pdwSize) {
    CHSZ hszItem(m_pServer, pszItem);
    HDDEDATA hData = DdeClientTransaction(nullptr, 0, m_hConv, hszItem, CF_TEXT, XTYP_REQUEST, kTimeout, nullptr);
    if (!hData) {
        *ppData = nullptr;
        *pdwSize = 0;
        return FALSE;
    }
    DWORD dwSize = 0;
    BYTE* pSrc = DdeAccessData(hData, &dwSize);
    BYTE* pCopy = new BYTE[dwSize ? dwSize : 1];
    if (dwSize) memcpy(pCopy, pSrc, dwSize);
    *ppData = pCopy;
    *pdwSize = dwSize;
    DdeUnaccessData(hData);
    DdeFreeDataHandle(hData);
    return TRUE;
}

// Starts a hot advise link on the item in text format; TRUE when the partner accepted it.
BOOL CDDEConv::Advise(LPCSTR pszItem) {
    CHSZ hszItem(m_pServer, pszItem);
    return DdeClientTransaction(nullptr, 0, m_hConv, hszItem, CF_TEXT, XTYP_ADVSTART, kTimeout, nullptr) != nullptr;
}

// The command is sent with its terminating null.
BOOL CDDEConv::Exec(LPCSTR pszCmd) {
    return DdeClientTransaction(reinterpret_cast<LPBYTE>(const_cast<char*>(pszCmd)),
                                static_cast<DWORD>(strlen(pszCmd) + 1), m_hConv, nullptr, CF_TEXT, XTYP_EXECUTE,
                                kTimeout, nullptr) != nullptr;
}

// Sends the caller's bytes unchanged in the given format; TRUE when the partner accepted them.
BOOL CDDEConv::Poke(UINT wFmt, LPCSTR pszItem, void* pData, DWORD dwSize) {
    CHSZ hszItem(m_pServer, pszItem);
    return DdeClientTransaction(static_cast<LPBYTE>(pData), dwSize, m_hConv, hszItem, wFmt, XTYP_POKE, kTimeout,
                                nullptr) != nullptr;
}

// ---- the server ------------------------------------------------------------

IMPLEMENT_DYNCREATE(CDDEServer, CObject)

CDDEServer::CDDEServer() : m_idInst(0), m_bCreated(FALSE) {}

// Shutdown runs first so conversations are ended while the instance still exists; the lists are
// then cleared without deleting their entries.
CDDEServer::~CDDEServer() {
    Shutdown();
    m_topics.RemoveAll();
    m_convs.RemoveAll();
}

// Claims the global slot before DdeInitializeA. A null service name registers an empty one.
BOOL CDDEServer::Create(LPCSTR pszServiceName, DWORD* pidInst) {
    if (pTheServer) return FALSE;
    pTheServer = this;
    if (DdeInitializeA(&m_idInst, DdeServerCallback, 0, 0) != DMLERR_NO_ERROR) return FALSE;
    if (pidInst) *pidInst = m_idInst;
    m_strServiceName = pszServiceName ? pszServiceName : "";
    m_hszServiceName.Create(this, m_strServiceName);

    m_sysTopic.m_strName = "System";
    // AddTopic already puts TopicItemList and Formats in the system topic. The loop skips those
    // two, so the system topic holds TopicItemList, Formats, Topics and SysItems, in that order,
    // with no duplicates.
    AddTopic(&m_sysTopic);
    m_itemTopics.m_strName = "Topics";
    m_itemSysItems.m_strName = "SysItems";
    m_itemTopicItemList.m_strName = "TopicItemList";
    m_itemFormats.m_strName = "Formats";
    CDDEItem* items[] = {&m_itemTopics, &m_itemSysItems, &m_itemTopicItemList, &m_itemFormats};
    for (CDDEItem* pItem : items) {
        if (!m_sysTopic.m_items.Find(pItem)) {
            m_sysTopic.m_items.AddTail(pItem);
            pItem->m_pTopic = &m_sysTopic;
        }
    }

    // Registers the name so clients can find this service.
    DdeNameService(m_idInst, m_hszServiceName, nullptr, DNS_REGISTER);
    m_bCreated = TRUE;
    // Create's result is whatever OnCreate returns; the base returns TRUE.
    return OnCreate();
}

// Does nothing unless Create succeeded; clearing the flag at the end makes a second call do
// nothing too.
void CDDEServer::Shutdown() {
    if (!m_bCreated) return;
    // GetNext moves pos past the entry before Terminate removes it from the list and possibly
    // deletes it.
    for (POSITION pos = m_convs.GetHeadPosition(); pos;) {
        CDDEConv* pConv = static_cast<CDDEConv*>(m_convs.GetNext(pos));
        pConv->Terminate();
    }
    DdeNameService(m_idInst, m_hszServiceName, nullptr, DNS_UNREGISTER);
    DdeUninitialize(m_idInst);
    // The instance's string handles ended with it: the service name's
    // handle is not to be freed again (not even by the destructor).
    m_hszServiceName.m_hsz = nullptr;
    m_bCreated = FALSE;
}

BOOL CDDEServer::OnCreate() { return TRUE; }

// The last error of this DDE instance, not of the thread.
UINT CDDEServer::GetLastError() { return DdeGetLastError(m_idInst); }

// Receives the transactions DoCallback declines and the types the callback does not handle; the
// base returns null.
HDDEDATA CDDEServer::CustomCallback(UINT, UINT, HCONV, HSZ, HSZ, HDDEDATA, ULONG_PTR, ULONG_PTR) { return nullptr; }

BOOL CDDEServer::Request(UINT wFmt, LPCSTR pszTopic, LPCSTR pszItem, void** ppData, DWORD* pdwSize) {
    CDDETopic* pTopic = FindTopic(pszTopic);
    if (!pTopic) return FALSE;
    return pTopic->Request(wFmt, pszItem, ppData, pdwSize);
}

BOOL CDDEServer::Poke(UINT wFmt, LPCSTR pszTopic, LPCSTR pszItem, void* pData, DWORD dwSize) {
    CDDETopic* pTopic = FindTopic(pszTopic);
    if (!pTopic) return FALSE;
    return pTopic->Poke(wFmt, pszItem, pData, dwSize);
}

// Forwards to the listed conversation with this handle; FALSE when none is listed.
BOOL CDDEServer::AdviseData(UINT wFmt, HCONV hConv, LPCSTR pszTopic, LPCSTR pszItem, void* pData, DWORD dwSize) {
    for (POSITION pos = m_convs.GetHeadPosition(); pos;) {
        CDDEConv* pConv = static_cast<CDDEConv*>(m_convs.GetNext(pos));
        if (pConv->m_hConv == hConv) return pConv->AdviseData(wFmt, pszTopic, pszItem, pData, dwSize);
    }
    return FALSE;
}

// Returns FALSE when no topic has that name; otherwise the topic decides.
BOOL CDDEServer::Exec(LPCSTR pszTopic, void* pData, DWORD dwSize) {
    CDDETopic* pTopic = FindTopic(pszTopic);
    if (!pTopic) return FALSE;
    return pTopic->Exec(pData, dwSize);
}

void CDDEServer::LogMessage(LPCSTR, ...) {}

// A topic already listed is left as it is. Each new topic also gets the two item objects
// TopicItemList and Formats; these are the same objects in every topic, and their m_pTopic is set
// to the topic that was added.
BOOL CDDEServer::AddTopic(CDDETopic* pTopic) {
    if (m_topics.Find(pTopic)) return TRUE;
    m_topics.AddTail(pTopic);
    pTopic->m_pServer = this;
    if (!pTopic->m_items.Find(&m_itemTopicItemList)) {
        pTopic->m_items.AddTail(&m_itemTopicItemList);
        m_itemTopicItemList.m_pTopic = pTopic;
    }
    if (!pTopic->m_items.Find(&m_itemFormats)) {
        pTopic->m_items.AddTail(&m_itemFormats);
        m_itemFormats.m_pTopic = pTopic;
    }
    return TRUE;
}

BOOL CDDEServer::CanAdvise(UINT wFmt, LPCSTR pszTopic, LPCSTR pszItem) {
    CDDETopic* pTopic = FindTopic(pszTopic);
    if (!pTopic) return FALSE;
    return pTopic->CanAdvise(wFmt, pszItem);
}

// Returns the first topic in list order whose name matches regardless of case, or null.
CDDETopic* CDDEServer::FindTopic(LPCSTR pszTopic) {
    for (POSITION pos = m_topics.GetHeadPosition(); pos;) {
        CDDETopic* pTopic = static_cast<CDDETopic*>(m_topics.GetNext(pos));
        if (pTopic->m_strName.CompareNoCase(pszTopic) == 0) return pTopic;
    }
    return nullptr;
}

// The first query gives the length without the null, so the buffer gets one more byte. A length of
// 0 leaves "<null>", and a failed second query gives "<error>".
CString CDDEServer::StringFromHsz(HSZ hsz) {
    CString str = "<null>";
    DWORD dwLen = DdeQueryStringA(m_idInst, hsz, nullptr, 0, CP_WINANSI);
    if (dwLen != 0) {
        char* pBuf = str.GetBuffer(static_cast<int>(dwLen) + 1);
        DWORD dwGot = DdeQueryStringA(m_idInst, hsz, pBuf, dwLen + 1, CP_WINANSI);
        str.ReleaseBuffer();
        if (dwGot == 0) str = "<error>";
    }
    return str;
}

// The list owns the single reference taken here; RemoveConversation releases it.
CDDEConv* CDDEServer::AddConversation(HCONV hConv, HSZ hszTopic) {
    CDDEConv* pConv = new CDDEConv(this, hConv, hszTopic);
    pConv->AddRef();
    m_convs.AddTail(pConv);
    return pConv;
}

// Release may delete the conversation, so it is removed from the list first. Returns FALSE when no
// listed conversation has this handle.
BOOL CDDEServer::RemoveConversation(HCONV hConv) {
    for (POSITION pos = m_convs.GetHeadPosition(); pos;) {
        POSITION cur = pos;
        CDDEConv* pConv = static_cast<CDDEConv*>(m_convs.GetNext(pos));
        if (pConv->m_hConv == hConv) {
            m_convs.RemoveAt(cur);
            pConv->Release();
            return TRUE;
        }
    }
    return FALSE;
}

// Returns TRUE when it has set the reply in *phReturnData; FALSE sends the transaction on to
// CustomCallback. The type is compared on its low 16 bits.
BOOL CDDEServer::DoCallback(UINT wType, UINT wFmt, HCONV hConv, HSZ hszTopic, HSZ hszItem, HDDEDATA hData,
                            HDDEDATA* phReturnData) {
    CString strTopic = StringFromHsz(hszTopic);
    UINT type = wType & 0xFFFF;

    if (type == XTYP_EXECUTE) {
        LogMessage("Exec");
        DWORD dwSize = 0;
        BYTE* pData = DdeAccessData(hData, &dwSize);
        BOOL bOk = Exec(strTopic, pData, dwSize);
        DdeUnaccessData(hData);
        if (bOk) {
            *phReturnData = reinterpret_cast<HDDEDATA>(static_cast<ULONG_PTR>(DDE_FACK));
            return TRUE;
        }
        LogMessage("Exec failed");
        return FALSE;
    }
    if (type == XTYP_CONNECT) {
        // A connection is accepted only for a topic that exists.
        if (FindTopic(strTopic)) {
            *phReturnData = reinterpret_cast<HDDEDATA>(static_cast<ULONG_PTR>(TRUE));
            return TRUE;
        }
        return FALSE;
    }

    // Item names are read only for the types that carry an item.
    CString strItem = StringFromHsz(hszItem);
    switch (type) {
    case XTYP_ADVSTART:
        if (CanAdvise(wFmt, strTopic, strItem)) {
            *phReturnData = reinterpret_cast<HDDEDATA>(static_cast<ULONG_PTR>(TRUE));
            return TRUE;
        }
        LogMessage("Can't advise on %s|%s", strTopic.GetString(), strItem.GetString());
        return FALSE;

    case XTYP_REQUEST:
    case XTYP_ADVREQ: {
        LogMessage("Request %s|%s", strTopic.GetString(), strItem.GetString());
        void* pData = nullptr;
        DWORD dwSize = 0;
        if (Request(wFmt, strTopic, strItem, &pData, &dwSize)) {
            // The bytes belong to the item; the handle copies them.
            *phReturnData = DdeCreateDataHandle(m_idInst, static_cast<LPBYTE>(pData), dwSize, 0, hszItem, wFmt, 0);
            return TRUE;
        }
        LogMessage("Request %s|%s failed", strTopic.GetString(), strItem.GetString());
        return FALSE;
    }

    case XTYP_POKE: {
        DWORD dwSize = 0;
        BYTE* pData = DdeAccessData(hData, &dwSize);
        BOOL bOk = Poke(wFmt, strTopic, strItem, pData, dwSize);
        DdeUnaccessData(hData);
        if (!bOk) {
            LogMessage("Poke %s|%s failed", strTopic.GetString(), strItem.GetString());
            return FALSE;
        }
        // Tell the advise links on the item, unless the poke came from this
        // very instance.
        CONVINFO ci;
        memset(&ci, 0, sizeof ci);
        ci.cb = sizeof ci;
        if (DdeQueryConvInfo(hConv, QID_SYNC, &ci) && !(ci.wStatus & ST_ISSELF))
            DdePostAdvise(m_idInst, hszTopic, hszItem);
        *phReturnData = reinterpret_cast<HDDEDATA>(static_cast<ULONG_PTR>(DDE_FACK));
        return TRUE;
    }

    // TRUE is returned even when AdviseData fails, so the callback answers with a null handle
    // instead of passing the data to CustomCallback.
    case XTYP_ADVDATA: {
        DWORD dwSize = 0;
        BYTE* pData = DdeAccessData(hData, &dwSize);
        BOOL bOk = AdviseData(wFmt, hConv, strTopic, strItem, pData, dwSize);
        DdeUnaccessData(hData);
        if (bOk) *phReturnData = reinterpret_cast<HDDEDATA>(static_cast<ULONG_PTR>(DDE_FACK));
        else LogMessage("AdviseData %s|%s failed", strTopic.GetString(), strItem.GetString());
        return TRUE;
    }

    default:
        break;
    }
    return FALSE;
}

// Builds the list of service and topic pairs, ended by a zero pair, that answers a wild connect.
// With no topic given and three topics, four pairs are allocated. A topic that is named but
// unknown, or an empty topic list, gives null, which refuses the connect.
HDDEDATA CDDEServer::DoWildConnect(HSZ hszTopic) {
    CString strName = "<null>";
    INT_PTR nCount = 0;
    if (hszTopic) {
        strName = StringFromHsz(hszTopic);
        if (!FindTopic(strName)) {
            LogMessage("Wild connect to %s refused", strName.GetString());
            return nullptr;
        }
        nCount = 1;
    } else {
        nCount = m_topics.GetCount();
        if (nCount == 0) {
            LogMessage("Wild connect to %s refused", strName.GetString());
            return nullptr;
        }
    }

    HDDEDATA hData =
        DdeCreateDataHandle(m_idInst, nullptr, static_cast<DWORD>((nCount + 1) * sizeof(HSZPAIR)), 0, nullptr, 0, 0);
    if (!hData) return nullptr;
    HSZPAIR* pPair = reinterpret_cast<HSZPAIR*>(DdeAccessData(hData, nullptr));
    if (hszTopic) {
        // A named topic is answered with the caller's own topic handle.
        pPair->hszSvc = m_hszServiceName;
        pPair->hszTopic = hszTopic;
        ++pPair;
    } else {
        // These handles stay with the instance until it ends; equal names
        // share one handle, so repeated wild connects add no new entries.
        for (POSITION pos = m_topics.GetHeadPosition(); pos;) {
            CDDETopic* pTopic = static_cast<CDDETopic*>(m_topics.GetNext(pos));
            pPair->hszSvc = DdeCreateStringHandleA(m_idInst, m_strServiceName, CP_WINANSI);
            pPair->hszTopic = DdeCreateStringHandleA(m_idInst, pTopic->m_strName, CP_WINANSI);
            ++pPair;
        }
    }
    // The zero pair ends the list.
    pPair->hszSvc = nullptr;
    pPair->hszTopic = nullptr;
    DdeUnaccessData(hData);
    return hData;
}

// Returns null when no server has been created.
HDDEDATA CALLBACK DdeServerCallback(UINT wType, UINT wFmt, HCONV hConv, HSZ hsz1, HSZ hsz2, HDDEDATA hData,
                                    ULONG_PTR dwData1, ULONG_PTR dwData2) {
    CDDEServer* pServ = pTheServer;
    if (!pServ) return nullptr;
    UINT type = wType & 0xFFFF;
    pServ->LogMessage("Callback %4.4XH", type);

    switch (type) {
    case XTYP_ADVSTART:
    case XTYP_CONNECT:
    case XTYP_ADVREQ:
    case XTYP_REQUEST:
    case XTYP_ADVDATA:
    case XTYP_EXECUTE:
    case XTYP_POKE: {
        HDDEDATA hReturn = nullptr;
        if (pServ->DoCallback(wType, wFmt, hConv, hsz1, hsz2, hData, &hReturn)) return hReturn;
        return pServ->CustomCallback(wType, wFmt, hConv, hsz1, hsz2, hData, dwData1, dwData2);
    }
    case XTYP_WILDCONNECT:
        // hsz2 names the service; a wild connect that names another service is refused, and one
        // with no service name is answered.
        if (hsz2 && DdeCmpStringHandles(hsz2, pServ->m_hszServiceName) != 0) return nullptr;
        pServ->LogMessage("Wild connect to %s", pServ->StringFromHsz(hsz1).GetString());
        return pServ->DoWildConnect(hsz1);
    case XTYP_CONNECT_CONFIRM:
        pServ->LogMessage("Connect to %s", pServ->StringFromHsz(hsz1).GetString());
        // hsz1 is the topic handle; the new conversation is listed with one reference.
        pServ->AddConversation(hConv, hsz1);
        return nullptr;
    case XTYP_DISCONNECT:
        pServ->LogMessage("Disconnect");
        // Drops the list's reference to the conversation; nothing changes if it was not listed.
        pServ->RemoveConversation(hConv);
        return nullptr;
    default:
        break;
    }
    return pServ->CustomCallback(wType, wFmt, hConv, hsz1, hsz2, hData, dwData1, dwData2);
}

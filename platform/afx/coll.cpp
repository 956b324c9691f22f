/*
 * Implements CObList as a doubly linked list of heap nodes, where a POSITION is a node pointer
 * cast to that type. Also implements CMapStringToString, whose std::map finds heap Assoc entries
 * by key. Those same entries are chained in insertion order, so POSITION iteration follows that
 * order. Nodes and entries are freed by the remove functions and the destructors. The CObject
 * pointers a list holds are never deleted here.
 */
#include "afx/coll.h"

#include "afx/except.h"

IMPLEMENT_DYNCREATE(CStringArray, CObject)
IMPLEMENT_DYNCREATE(CPtrArray, CObject)
IMPLEMENT_DYNCREATE(CDWordArray, CObject)
IMPLEMENT_DYNCREATE(CUIntArray, CObject)
IMPLEMENT_DYNCREATE(CObList, CObject)
IMPLEMENT_DYNCREATE(CMapStringToString, CObject)

CObList::CObList(INT_PTR nBlockSize) : m_nBlockSize(nBlockSize) {}

// Only the list nodes are freed here; the objects they point to are left alone.
CObList::~CObList() { RemoveAll(); }

// The reference return lets a caller replace the stored pointer in place.
CObject*& CObList::GetHead() { return m_pHead->data; }
CObject* CObList::GetHead() const { return m_pHead->data; }
CObject*& CObList::GetTail() { return m_pTail->data; }
CObject* CObList::GetTail() const { return m_pTail->data; }

CObject* CObList::RemoveHead() {
    // The pointer is read before RemoveAt frees the node.
    CObject* p = m_pHead->data;
    RemoveAt(reinterpret_cast<POSITION>(m_pHead));
    return p;
}

CObject* CObList::RemoveTail() {
    CObject* p = m_pTail->data;
    RemoveAt(reinterpret_cast<POSITION>(m_pTail));
    return p;
}

POSITION CObList::AddHead(CObject* p) {
    // The initializer order follows Node, which is next, prev, data. The new head's next is the
    // old head, and an empty list also gets it as its tail.
    Node* n = new Node{m_pHead, nullptr, p};
    if (m_pHead) m_pHead->pPrev = n;
    else m_pTail = n;
    m_pHead = n;
    ++m_nCount;
    return reinterpret_cast<POSITION>(n);
}

POSITION CObList::AddTail(CObject* p) {
    Node* n = new Node{nullptr, m_pTail, p};
    if (m_pTail) m_pTail->pNext = n;
    else m_pHead = n;
    m_pTail = n;
    ++m_nCount;
    return reinterpret_cast<POSITION>(n);
}

void CObList::AddHead(CObList* pNewList) {
    // Walking from the tail keeps the order: adding [a, b] at the head of [x] gives [a, b, x].
    for (Node* n = pNewList->m_pTail; n; n = n->pPrev) AddHead(n->data);
}

void CObList::AddTail(CObList* pNewList) {
    for (Node* n = pNewList->m_pHead; n; n = n->pNext) AddTail(n->data);
}

void CObList::RemoveAll() {
    Node* n = m_pHead;
    // Each node's successor is saved before the node is deleted.
    while (n) {
        Node* next = n->pNext;
        delete n;
        n = next;
    }
    m_pHead = m_pTail = nullptr;
    m_nCount = 0;
}

CObject*& CObList::GetNext(POSITION& rPos) {
    Node* n = node(rPos);
    // GetNext returns the current entry and advances. After the tail, rPos becomes nullptr, which
    // ends a forward loop.
    rPos = reinterpret_cast<POSITION>(n->pNext);
    return n->data;
}

CObject* CObList::GetNext(POSITION& rPos) const {
    Node* n = node(rPos);
    rPos = reinterpret_cast<POSITION>(n->pNext);
    return n->data;
}

CObject*& CObList::GetPrev(POSITION& rPos) {
    Node* n = node(rPos);
    rPos = reinterpret_cast<POSITION>(n->pPrev);
    return n->data;
}

CObject* CObList::GetPrev(POSITION& rPos) const {
    Node* n = node(rPos);
    rPos = reinterpret_cast<POSITION>(n->pPrev);
    return n->data;
}

CObject*& CObList::GetAt(POSITION pos) { return node(pos)->data; }
CObject* CObList::GetAt(POSITION pos) const { return node(pos)->data; }
void CObList::SetAt(POSITION pos, CObject* p) { node(pos)->data = p; }

void CObList::RemoveAt(POSITION pos) {
    Node* n = node(pos);
    // Neighbours are relinked, and the head or tail moves when the removed node was at an end.
    if (n->pPrev) n->pPrev->pNext = n->pNext;
    else m_pHead = n->pNext;
    if (n->pNext) n->pNext->pPrev = n->pPrev;
    else m_pTail = n->pPrev;
    delete n;
    --m_nCount;
}

POSITION CObList::InsertBefore(POSITION pos, CObject* p) {
    // A null position inserts at the head; InsertAfter appends at the tail in the same case.
    if (pos == nullptr) return AddHead(p);
    Node* at = node(pos);
    Node* n = new Node{at, at->pPrev, p};
    if (at->pPrev) at->pPrev->pNext = n;
    else m_pHead = n;
    at->pPrev = n;
    ++m_nCount;
    return reinterpret_cast<POSITION>(n);
}

POSITION CObList::InsertAfter(POSITION pos, CObject* p) {
    if (pos == nullptr) return AddTail(p);
    Node* at = node(pos);
    Node* n = new Node{at->pNext, at, p};
    if (at->pNext) at->pNext->pPrev = n;
    else m_pTail = n;
    at->pNext = n;
    ++m_nCount;
    return reinterpret_cast<POSITION>(n);
}

POSITION CObList::Find(CObject* p, POSITION startAfter) const {
    // The search starts after startAfter, not at it, and compares pointers, not object contents.
    Node* n = startAfter ? node(startAfter)->pNext : m_pHead;
    for (; n; n = n->pNext)
        if (n->data == p) return reinterpret_cast<POSITION>(n);
    return nullptr;
}

POSITION CObList::FindIndex(INT_PTR nIndex) const {
    // An index outside 0 to count-1 gives nullptr. The walk from the head takes as many steps as
    // the index.
    if (nIndex < 0 || nIndex >= m_nCount) return nullptr;
    Node* n = m_pHead;
    while (nIndex-- > 0) n = n->pNext;
    return reinterpret_cast<POSITION>(n);
}

CMapStringToString::~CMapStringToString() { RemoveAll(); }

BOOL CMapStringToString::Lookup(LPCSTR key, CString& rValue) const {
    // A null key finds the same entry as the empty key.
    auto it = m_map.find(key ? key : "");
    if (it == m_map.end()) return FALSE;
    rValue = it->second->value;
    return TRUE;
}

BOOL CMapStringToString::LookupKey(LPCSTR key, LPCSTR& rKey) const {
    auto it = m_map.find(key ? key : "");
    if (it == m_map.end()) return FALSE;
    // rKey is set from the stored entry's key, not from the argument.
    rKey = it->second->key;
    return TRUE;
}

// A missing key gets a new entry with an empty value at the end of the insertion chain. Assigning
// to an existing key keeps its place in iteration.
CString& CMapStringToString::operator[](LPCSTR key) {
    std::string k(key ? key : "");
    auto it = m_map.find(k);
    if (it != m_map.end()) return it->second->value;
    Assoc* a = new Assoc{CString(k), CString(), nullptr, m_pLast};
    if (m_pLast) m_pLast->pNext = a;
    else m_pFirst = a;
    m_pLast = a;
    m_map.emplace(k, a);
    return a->value;
}

BOOL CMapStringToString::RemoveKey(LPCSTR key) {
    auto it = m_map.find(key ? key : "");
    if (it == m_map.end()) return FALSE;
    Assoc* a = it->second;
    // The entry is unlinked from the chain before it leaves the map and is deleted.
    if (a->pPrev) a->pPrev->pNext = a->pNext;
    else m_pFirst = a->pNext;
    if (a->pNext) a->pNext->pPrev = a->pPrev;
    else m_pLast = a->pPrev;
    m_map.erase(it);
    delete a;
    return TRUE;
}

void CMapStringToString::RemoveAll() {
    // Every Assoc is in the map, so deleting through it frees all of them. The chain ends are then
    // cleared.
    for (auto& kv : m_map) delete kv.second;
    m_map.clear();
    m_pFirst = m_pLast = nullptr;
}

POSITION CMapStringToString::GetStartPosition() const {
    // An empty map gives nullptr, so an iteration loop does not run.
    return m_pFirst ? reinterpret_cast<POSITION>(m_pFirst) : nullptr;
}

void CMapStringToString::GetNextAssoc(POSITION& rNextPosition, CString& rKey, CString& rValue) const {
    Assoc* a = reinterpret_cast<Assoc*>(rNextPosition);
    rKey = a->key;
    rValue = a->value;
    // After the last entry the position becomes nullptr.
    rNextPosition = reinterpret_cast<POSITION>(a->pNext);
}

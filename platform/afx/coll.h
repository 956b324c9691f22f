// The framework's collections. Arrays hold values; a pointer array and an
// object list hold pointers and own nothing: deleting what they point to is
// the owner's job.
#pragma once
#include <map>
#include <vector>

#include "afx/cstring.h"
#include "afx/object.h"

struct __POSITION {};
// A POSITION is an opaque pointer. Each collection casts it to its own node type.
typedef __POSITION* POSITION;
#define BEFORE_START_POSITION ((POSITION)-1L)

// A value array stored in a std::vector. Elements are copies, and the argument type only sets how
// values are passed in.
template <class TYPE, class ARG_TYPE = const TYPE&>
class CArray : public CObject {
public:
    CArray() = default;
    CArray(const CArray&) = default;
    CArray& operator=(const CArray&) = default;

    INT_PTR GetSize() const { return static_cast<INT_PTR>(m_data.size()); }
    INT_PTR GetCount() const { return GetSize(); }
    BOOL IsEmpty() const { return m_data.empty(); }
    INT_PTR GetUpperBound() const { return GetSize() - 1; }
    // nGrowBy is accepted but has no effect. A negative size empties the array.
    void SetSize(INT_PTR nNewSize, INT_PTR nGrowBy = -1) {
        (void)nGrowBy;
        m_data.resize(nNewSize < 0 ? 0 : static_cast<size_t>(nNewSize));
    }
    void FreeExtra() { m_data.shrink_to_fit(); }
    void RemoveAll() { m_data.clear(); }

    // at() throws std::out_of_range for a bad index, and operator[] goes through here or
    // ElementAt, so it throws too.
    const TYPE& GetAt(INT_PTR i) const { return m_data.at(static_cast<size_t>(i)); }
    TYPE& GetAt(INT_PTR i) { return m_data.at(static_cast<size_t>(i)); }
    void SetAt(INT_PTR i, ARG_TYPE v) { m_data.at(static_cast<size_t>(i)) = v; }
    TYPE& ElementAt(INT_PTR i) { return m_data.at(static_cast<size_t>(i)); }
    const TYPE* GetData() const { return m_data.data(); }
    TYPE* GetData() { return m_data.data(); }

    // The array grows to i + 1 with default values when needed, so SetAtGrow(5, v) on an empty
    // array leaves elements 0 to 4 default.
    void SetAtGrow(INT_PTR i, ARG_TYPE v) {
        if (i >= GetSize()) SetSize(i + 1);
        m_data[static_cast<size_t>(i)] = v;
    }
    INT_PTR Add(ARG_TYPE v) {
        m_data.push_back(v);
        return GetSize() - 1;
    }
    // Append returns the index where the appended elements start.
    INT_PTR Append(const CArray& src) {
        INT_PTR old = GetSize();
        m_data.insert(m_data.end(), src.m_data.begin(), src.m_data.end());
        return old;
    }
    void Copy(const CArray& src) { m_data = src.m_data; }
    // An index past the end first pads the array to that size, so InsertAt(3, v) on a 1-element
    // array gives 4 elements.
    void InsertAt(INT_PTR i, ARG_TYPE v, INT_PTR nCount = 1) {
        if (i > GetSize()) SetSize(i);
        m_data.insert(m_data.begin() + i, static_cast<size_t>(nCount), v);
    }
    void RemoveAt(INT_PTR i, INT_PTR nCount = 1) {
        // Bad arguments are ignored, and a count past the end is cut, so RemoveAt(2, 10) on 5
        // elements removes 3.
        if (i < 0 || nCount <= 0 || i >= GetSize()) return;
        if (i + nCount > GetSize()) nCount = GetSize() - i;
        m_data.erase(m_data.begin() + i, m_data.begin() + i + nCount);
    }

    const TYPE& operator[](INT_PTR i) const { return GetAt(i); }
    TYPE& operator[](INT_PTR i) { return ElementAt(i); }

protected:
    std::vector<TYPE> m_data;
};

class CStringArray : public CArray<CString, LPCSTR> {
    DECLARE_DYNCREATE(CStringArray)
public:
    INT_PTR Add(LPCSTR s) { return CArray<CString, LPCSTR>::Add(s); }
    // A CString is passed on as its text pointer to the base Add, which takes LPCSTR.
    INT_PTR Add(const CString& s) { return CArray<CString, LPCSTR>::Add(s.GetString()); }
};

class CPtrArray : public CArray<void*, void*> {
    DECLARE_DYNCREATE(CPtrArray)
};

class CDWordArray : public CArray<DWORD, DWORD> {
    DECLARE_DYNCREATE(CDWordArray)
};

class CUIntArray : public CArray<UINT, UINT> {
    DECLARE_DYNCREATE(CUIntArray)
};

// A doubly linked list of object pointers; a POSITION is a node.
class CObList : public CObject {
    DECLARE_DYNCREATE(CObList)
public:
    explicit CObList(INT_PTR nBlockSize = 10);
    ~CObList() override;
    CObList(const CObList&) = delete;
    CObList& operator=(const CObList&) = delete;

    INT_PTR GetCount() const { return m_nCount; }
    INT_PTR GetSize() const { return m_nCount; }
    BOOL IsEmpty() const { return m_nCount == 0; }

    CObject*& GetHead();
    CObject* GetHead() const;
    CObject*& GetTail();
    CObject* GetTail() const;
    CObject* RemoveHead();
    CObject* RemoveTail();
    POSITION AddHead(CObject* p);
    POSITION AddTail(CObject* p);
    void AddHead(CObList* pNewList);
    void AddTail(CObList* pNewList);
    void RemoveAll();

    POSITION GetHeadPosition() const { return reinterpret_cast<POSITION>(m_pHead); }
    POSITION GetTailPosition() const { return reinterpret_cast<POSITION>(m_pTail); }
    CObject*& GetNext(POSITION& rPos);
    CObject* GetNext(POSITION& rPos) const;
    CObject*& GetPrev(POSITION& rPos);
    CObject* GetPrev(POSITION& rPos) const;
    CObject*& GetAt(POSITION pos);
    CObject* GetAt(POSITION pos) const;
    void SetAt(POSITION pos, CObject* p);
    void RemoveAt(POSITION pos);
    POSITION InsertBefore(POSITION pos, CObject* p);
    POSITION InsertAfter(POSITION pos, CObject* p);
    POSITION Find(CObject* p, POSITION startAfter = nullptr) const;
    POSITION FindIndex(INT_PTR nIndex) const;

private:
    // Each node holds only a pointer, so the list never copies or deletes objects.
    struct Node {
        Node* pNext;
        Node* pPrev;
        CObject* data;
    };
    // A POSITION is cast back to a node without any check, so it must come from this list and
    // still be linked.
    static Node* node(POSITION pos) { return reinterpret_cast<Node*>(pos); }

    Node* m_pHead = nullptr;
    Node* m_pTail = nullptr;
    // The count is kept separately so that GetCount does not walk the list.
    INT_PTR m_nCount = 0;
    INT_PTR m_nBlockSize;
};

// Text keys to text values; keys compare exactly (case counts).
class CMapStringToString : public CObject {
    DECLARE_DYNCREATE(CMapStringToString)
public:
    explicit CMapStringToString(INT_PTR nBlockSize = 10) : m_nBlockSize(nBlockSize) {}
    ~CMapStringToString() override;
    CMapStringToString(const CMapStringToString&) = delete;
    CMapStringToString& operator=(const CMapStringToString&) = delete;

    INT_PTR GetCount() const { return static_cast<INT_PTR>(m_map.size()); }
    INT_PTR GetSize() const { return GetCount(); }
    BOOL IsEmpty() const { return m_map.empty(); }
    INT_PTR GetBlockSize() const { return m_nBlockSize; }

    BOOL Lookup(LPCSTR key, CString& rValue) const;
    BOOL LookupKey(LPCSTR key, LPCSTR& rKey) const;
    CString& operator[](LPCSTR key);
    void SetAt(LPCSTR key, LPCSTR newValue) { (*this)[key] = newValue; }
    BOOL RemoveKey(LPCSTR key);
    void RemoveAll();

    POSITION GetStartPosition() const;
    void GetNextAssoc(POSITION& rNextPosition, CString& rKey, CString& rValue) const;

private:
    // Entries live in nodes so that a POSITION stays valid while iterating.
    struct Assoc {
        CString key;
        CString value;
        Assoc* pNext;
        Assoc* pPrev;
    };
    // The map gives ordered lookup by exact key, and the Assoc chain gives insertion order for
    // POSITION iteration.
    std::map<std::string, Assoc*> m_map;
    // m_pFirst and m_pLast are the ends of the insertion chain; both are null when the map is
    // empty.
    Assoc* m_pFirst = nullptr;
    Assoc* m_pLast = nullptr;
    INT_PTR m_nBlockSize;
};

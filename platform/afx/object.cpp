/*
 * Keeps a linked registry of run-time class records, each added during static initialization by an
 * AFX_CLASSINIT, and answers name lookups, derivation checks and creation by name from it.
 * CObject's own record has no base, no factory and schema 0xFFFF.
 */
#include "afx/object.h"

#include "afx/except.h"
#include "afx/cstring.h"

namespace {
// A function-local static, so the head is ready before any other file's static AFX_CLASSINIT runs,
// whatever the initialization order.
CRuntimeClass*& registryHead() {
    static CRuntimeClass* head = nullptr;
    return head;
}
}  // namespace

CRuntimeClass CObject::classCObject = {"CObject", static_cast<int>(sizeof(CObject)), 0xFFFF, nullptr, nullptr, nullptr};
static AFX_CLASSINIT _init_CObject(&CObject::classCObject);

// Pushes onto the front, so the last class registered is searched first.
AFX_CLASSINIT::AFX_CLASSINIT(CRuntimeClass* pNewClass) {
    pNewClass->m_pNextClass = registryHead();
    registryHead() = pNewClass;
}

CObject* CRuntimeClass::CreateObject() const {
    if (m_pfnCreateObject == nullptr) return nullptr;
    return m_pfnCreateObject();
}

// Walks the base chain, starting with the class itself; CObject's null base ends the walk.
BOOL CRuntimeClass::IsDerivedFrom(const CRuntimeClass* pBaseClass) const {
    for (const CRuntimeClass* p = this; p != nullptr; p = p->m_pBaseClass)
        if (p == pBaseClass) return TRUE;
    return FALSE;
}

CRuntimeClass* CRuntimeClass::FromName(LPCSTR lpszClassName) {
    if (lpszClassName == nullptr) return nullptr;
    for (CRuntimeClass* p = registryHead(); p != nullptr; p = p->m_pNextClass)
        if (CString(p->m_lpszClassName) == lpszClassName) return p;
    return nullptr;
}

CObject* CRuntimeClass::CreateObject(LPCSTR lpszClassName) {
    CRuntimeClass* p = FromName(lpszClassName);
    return p ? p->CreateObject() : nullptr;
}

CRuntimeClass* CObject::GetRuntimeClass() const { return RUNTIME_CLASS(CObject); }

BOOL CObject::IsKindOf(const CRuntimeClass* pClass) const { return GetRuntimeClass()->IsDerivedFrom(pClass); }

BOOL CObject::IsSerializable() const { return GetRuntimeClass()->m_wSchema != 0xFFFF; }

void CObject::Serialize(CArchive&) {}

// A long binary column value: a global memory block and the length of the
// data in it (the block may be larger).
#pragma once
#include "afx/object.h"
#include "win32/globalmem.h"

class CLongBinary : public CObject {
    DECLARE_DYNAMIC(CLongBinary)
public:
    CLongBinary() = default;
    ~CLongBinary() override {
        if (m_hData != nullptr) {
            ::GlobalFree(m_hData);
            m_hData = nullptr;
        }
    }
    CLongBinary(const CLongBinary&) = delete;
    CLongBinary& operator=(const CLongBinary&) = delete;

    HGLOBAL m_hData = nullptr;
    DWORD m_dwDataLength = 0;
};

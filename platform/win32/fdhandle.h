// Kernel object handles of this layer (files, named mutexes) are open file
// descriptors, offset so that no valid handle is NULL or INVALID_HANDLE_VALUE.
#pragma once
#include "win32/windef.h"

#include <cstdint>

namespace win32_detail {

constexpr intptr_t kFdHandleBias = 0x1000;

inline HANDLE HandleFromFd(int fd) { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(fd) + kFdHandleBias); }

// -1 for anything that is not one of our descriptor handles.
inline int FdFromHandle(HANDLE h) {
    intptr_t v = reinterpret_cast<intptr_t>(h) - kFdHandleBias;
    return (v >= 0 && v < 0x7fffffff) ? static_cast<int>(v) : -1;
}

}  // namespace win32_detail

// The process's memory map (/proc/self/maps), read with plain system calls
// into fixed buffers so that it can be used inside a signal handler.
#pragma once
#include <cstddef>
#include <cstdint>

namespace win32_detail {

struct MapEntry {
    uintptr_t start;
    uintptr_t end;
    bool read, write, exec, shared;
    unsigned long long offset;
    unsigned long long dev;
    unsigned long long inode;
    const char* path;  // not terminated; pathLen characters; empty for anonymous memory
    size_t pathLen;
};

// Calls fn for each mapping in address order until it returns false.
// Returns false when the map could not be read.
bool ForEachMapping(bool (*fn)(const MapEntry&, void*), void* ctx);

// While frozen, ForEachMapping reads a copy of the map taken by FreezeMappings
// instead of reading it again on every call (the crash report asks for it
// once per frame). Only the crash handler freezes it.
void FreezeMappings();
void ThawMappings();

}  // namespace win32_detail

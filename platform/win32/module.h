// Memory regions and loaded modules (the program file and its shared
// libraries). Every call here is safe in a signal handler: the memory map is
// read with plain system calls into fixed buffers.
#pragma once
#include "win32/windef.h"

typedef void* PVOID;

#define MEM_COMMIT 0x00001000u
#define MEM_RESERVE 0x00002000u
#define MEM_FREE 0x00010000u
#define MEM_PRIVATE 0x00020000u
#define MEM_MAPPED 0x00040000u
#define MEM_IMAGE 0x01000000u

#define PAGE_NOACCESS 0x01u
#define PAGE_READONLY 0x02u
#define PAGE_READWRITE 0x04u
#define PAGE_WRITECOPY 0x08u
#define PAGE_EXECUTE 0x10u
#define PAGE_EXECUTE_READ 0x20u
#define PAGE_EXECUTE_READWRITE 0x40u
#define PAGE_EXECUTE_WRITECOPY 0x80u

struct MEMORY_BASIC_INFORMATION {
    PVOID BaseAddress;     // page that holds the address
    PVOID AllocationBase;  // module base for a module's memory; region start otherwise; NULL when free
    DWORD AllocationProtect;
    size_t RegionSize;     // from BaseAddress to the end of the region
    DWORD State;           // MEM_COMMIT, MEM_RESERVE (no access) or MEM_FREE
    DWORD Protect;
    DWORD Type;
};
typedef MEMORY_BASIC_INFORMATION* PMEMORY_BASIC_INFORMATION;

// Describes the region that holds lpAddress; returns the size of the
// description, or 0 for an address outside the process's address space.
size_t VirtualQuery(LPCVOID lpAddress, PMEMORY_BASIC_INFORMATION lpBuffer, size_t dwLength);

// Path of the module loaded at hModule (NULL: the program file). Returns the
// length copied; nSize when the path was cut to fit (with
// ERROR_INSUFFICIENT_BUFFER); 0 when hModule is not a module's base.
DWORD GetModuleFileNameA(HMODULE hModule, LPSTR lpFilename, DWORD nSize);

// Image headers of a loaded module: one section per loaded segment, in the
// order of the module's program headers, addresses relative to the module
// base. The result lives in a buffer of this layer that the next call
// overwrites; NULL when hModule is not a module's base.
#define IMAGE_SIZEOF_SHORT_NAME 8
#define IMAGE_NT_SIGNATURE 0x00004550u
#define IMAGE_SCN_MEM_EXECUTE 0x20000000u
#define IMAGE_SCN_MEM_READ 0x40000000u
#define IMAGE_SCN_MEM_WRITE 0x80000000u

struct IMAGE_FILE_HEADER {
    WORD Machine;
    WORD NumberOfSections;
    DWORD TimeDateStamp;
    DWORD PointerToSymbolTable;
    DWORD NumberOfSymbols;
    WORD SizeOfOptionalHeader;
    WORD Characteristics;
};
struct IMAGE_NT_HEADERS {
    DWORD Signature;
    IMAGE_FILE_HEADER FileHeader;
};
typedef IMAGE_NT_HEADERS* PIMAGE_NT_HEADERS;

struct IMAGE_SECTION_HEADER {
    BYTE Name[IMAGE_SIZEOF_SHORT_NAME];
    union {
        DWORD PhysicalAddress;
        DWORD VirtualSize;
    } Misc;
    DWORD VirtualAddress;
    DWORD SizeOfRawData;
    DWORD PointerToRawData;
    DWORD PointerToRelocations;
    DWORD PointerToLinenumbers;
    WORD NumberOfRelocations;
    WORD NumberOfLinenumbers;
    DWORD Characteristics;
};
typedef IMAGE_SECTION_HEADER* PIMAGE_SECTION_HEADER;

PIMAGE_NT_HEADERS ImageNtHeader(PVOID Base);

inline PIMAGE_SECTION_HEADER IMAGE_FIRST_SECTION(PIMAGE_NT_HEADERS nt) {
    return reinterpret_cast<PIMAGE_SECTION_HEADER>(reinterpret_cast<BYTE*>(nt) + sizeof(IMAGE_NT_HEADERS) +
                                                   nt->FileHeader.SizeOfOptionalHeader);
}

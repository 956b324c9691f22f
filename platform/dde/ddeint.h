// Internal tables of the DDE layer, shared by its source files.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "dde/ddeml.h"

namespace ddeint {

constexpr uint32_t kMaxFrame = 16u << 20;  // largest frame payload and data object
constexpr size_t kMaxName = 255;           // longest service, topic, item or format name

struct Instance {
    DWORD id = 0;
    PFNCALLBACK callback = nullptr;
    DWORD afCmd = 0;
    UINT lastError = DMLERR_NO_ERROR;
    int listenFd = -1;
    std::string sockPath;
    std::vector<std::string> services;  // registered service names
    bool filterOff = false;
    bool alive = true;
};

Instance* findInstance(DWORD id);

std::string foldCase(std::string_view s);
bool sameName(std::string_view a, std::string_view b);

HSZ strAdd(DWORD inst, const std::string& text);
bool strRelease(DWORD inst, HSZ hsz);
bool strKeep(DWORD inst, HSZ hsz);
const std::string* strText(HSZ hsz);
void strReleaseInstance(DWORD inst);

HDDEDATA dataNew(DWORD inst, const BYTE* p, size_t n, UINT fmt, const std::string& item, bool appOwned);
bool dataGet(HDDEDATA h, std::vector<BYTE>** ppBytes, UINT* pFmt, bool* pAppOwned);
bool dataFree(HDDEDATA h);
void dataReleaseInstance(DWORD inst);

bool formatName(UINT fmt, std::string& name);

}  // namespace ddeint

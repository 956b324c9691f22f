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
constexpr size_t kMaxFormats = 0x4000;     // registered formats: 0xC000 to 0xFFFF
// Of those, names that partners bring in (a transaction in a format this
// process has not seen): at most this many in all, the rest stay for the
// program's own.
constexpr size_t kMaxPeerFormats = 0x2000;

struct Instance {
    DWORD id = 0;
    PFNCALLBACK callback = nullptr;
    DWORD afCmd = 0;
    UINT lastError = DMLERR_NO_ERROR;
    int listenFd = -1;
    uint32_t listenPolled = 0;  // what the loop's descriptor set watches of it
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
// The number of a registered format by name (without regard to case); 0
// when it is not registered.
UINT formatFind(std::string_view name);
// Registers a name (or finds it); 0 when the table, or the share of it that
// partners may fill, is full.
UINT formatAdd(std::string_view name, bool byPeer);

}  // namespace ddeint

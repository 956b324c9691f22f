/*
 * Connects the layer's descriptor hooks to a caller's loop. DdeAttachLoop stores the loop's watch
 * and unwatch functions and installs addFd and removeFd. Each watch id is kept by descriptor, so
 * removeFd and DdeDetachLoop can pass it back to unwatch.
 */
#include "dde/ddeloop.h"

#include <map>

#include "dde/ddeml.h"

namespace {

struct Loop {
    std::function<uintptr_t(int, std::function<void()>)> watch;
    std::function<void(uintptr_t)> unwatch;
    std::map<int, uintptr_t> ids;  // descriptor -> the loop's watch id
};

Loop& loop() {
    static Loop l;
    return l;
}

void addFd(int fd, void*) {
    Loop& l = loop();
    // Without a loop nothing is watched, and a descriptor already watched is skipped, so a
    // repeated announcement keeps one watch.
    if (!l.watch || l.ids.count(fd)) return;
    l.ids[fd] = l.watch(fd, [] { DdePump(0); });
}

void removeFd(int fd, void*) {
    Loop& l = loop();
    auto it = l.ids.find(fd);
    if (it == l.ids.end()) return;
    uintptr_t id = it->second;
    l.ids.erase(it);
    if (l.unwatch) l.unwatch(id);
}

}  // namespace

void DdeAttachLoop(std::function<uintptr_t(int, std::function<void()>)> watch,
                   std::function<void(uintptr_t)> unwatch) {
    DdeDetachLoop();
    loop().watch = std::move(watch);
    loop().unwatch = std::move(unwatch);
    DdeSetLoopHooks(addFd, removeFd, nullptr);
}

void DdeDetachLoop() {
    Loop& l = loop();
    DdeSetLoopHooks(nullptr, nullptr, nullptr);
    for (auto& [fd, id] : l.ids)
        if (l.unwatch) l.unwatch(id);
    l.ids.clear();
    l.watch = nullptr;
    l.unwatch = nullptr;
}

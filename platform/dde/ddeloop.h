// Attaches the DDE layer to a message loop that can watch descriptors: the
// loop's watch(fd, onReadable) returns an id that unwatch(id) ends. The
// layer's descriptor is watched while it is open, and when it is readable it
// runs DdePump(0) on the loop's thread. Calling it again replaces the loop;
// DdeDetachLoop ends every watch.
#pragma once
#include <cstdint>
#include <functional>

void DdeAttachLoop(std::function<uintptr_t(int fd, std::function<void()> onReadable)> watch,
                   std::function<void(uintptr_t id)> unwatch);
void DdeDetachLoop();

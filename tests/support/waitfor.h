// Waiting for what another thread or process brings about: the condition is
// asked again and again until it holds or its deadline has passed. A test
// waits so for whatever its next check needs (a window on the screen, a
// list's selection changed, a file written), never for a fixed time: on a
// busy machine any fixed time can be too short.
#pragma once
#include <chrono>
#include <thread>

namespace xtest {

// Asks `done` until it answers true, at most for `timeout`; the answer of
// its last asking.
template <class Pred>
bool WaitFor(Pred&& done, std::chrono::milliseconds timeout = std::chrono::seconds(60),
             std::chrono::milliseconds every = std::chrono::milliseconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return done();
        std::this_thread::sleep_for(every);
    }
    return true;
}

}  // namespace xtest

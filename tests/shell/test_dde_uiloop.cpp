// DDE callbacks reach the program through its window layer's message loop:
// with the layer attached to the loop's descriptor watch, pumping the loop
// alone (no direct DDE pumping) serves a partner process.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <chrono>
#include <thread>

#include "dde/ddeloop.h"
#include "shell/ddeserv.h"
#include "tests/shell/dde_peer_util.h"
#include "ui/backend.h"
#include "ui/testdriver.h"

namespace {

TEST(DdeThroughUiLoop, PartnerIsServedByThePumpOfTheWindowLayer) {
    DdePeerEnv env;
    uitest::Install();
    DdeAttachLoop([](int fd, std::function<void()> fn) { return AfxGetUiBackend()->WatchFd(fd, std::move(fn)); },
                  [](uintptr_t id) { AfxGetUiBackend()->UnwatchFd(id); });
    {
        CDDEServer server;
        ASSERT_TRUE(server.Create("VEXO"));
        pid_t peer = env.start("peer", {"--service", "PEER", "--only-system", "--exit", "connect|VEXO|System",
                                        "request|Topics", "disconnect"},
                               false);
        ASSERT_GT(peer, 0);
        int status = -1;
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < end) {
            uitest::Pump();
            if (waitpid(peer, &status, WNOHANG) == peer) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
        EXPECT_TRUE(env.has("peer", "OK request Topics size=7 text=System"));
        server.Shutdown();
    }
    DdeDetachLoop();
}

}  // namespace

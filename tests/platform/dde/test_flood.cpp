// A DDE service under floods from misbehaving partners of the same user: a
// well-behaved client that connects, asks for System|Topics and disconnects
// meanwhile is answered within a second every time, and the service's
// resident memory stays within its bound (what it counts must be what its
// queues really hold).
#include <gtest/gtest.h>

#include "flood.h"

namespace {

class DdeFlood : public ::testing::Test {
protected:
    ddeflood::ScratchSocketDir m_scratch;
    const std::string& m_dir = m_scratch.dir;
};

// What the service may hold for all its partners together: 64 MiB of frames
// beyond 128 KiB for each of at most 64 connections, and one frame in hand
// while it is taken apart or built.
constexpr long kMemoryBoundKb = (64 + 64 / 8 + 16 + 16) * 1024;
// For one partner whose frames are small: its 64 MiB and 128 KiB, and a few
// MiB of the service's own.
constexpr long kOnePartnerBoundKb = (64 + 6) * 1024;

TEST_F(DdeFlood, WellBehavedClientIsAnsweredWithinASecond) {
    struct Case {
        const char* name;
        void (*flood)(const std::string&);
        rlim_t fdsLeft;   // descriptors the service may still open; 0: as many as it likes
        bool mostlyIdle;  // the service must not spin while the flood holds still
        long boundKb;     // the service's resident memory may grow by less than this
    };
    const Case cases[] = {
        {"20,000 requests naming a new format each", ddeflood::floodFormats, 0, false, kMemoryBoundKb},
        {"partners that ask and never read the answers", ddeflood::floodNonReaders, 0, false, kMemoryBoundKb},
        {"one partner that asks without pause for small answers and never reads them", ddeflood::floodSlowReader, 0,
         false, kOnePartnerBoundKb},
        {"connections that never greet, and unfinished 16 MiB frames", ddeflood::floodConnections, 0, false,
         kMemoryBoundKb},
        {"connections that never greet, with few descriptors left", ddeflood::floodSilent, 8, true, kMemoryBoundKb},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ddeflood::FloodResult r = ddeflood::runFlood(m_dir, c.flood, 2500, c.fdsLeft);
        EXPECT_GE(r.worstMs, 0) << "a probe failed";
        EXPECT_LT(r.worstMs, 1000);
        EXPECT_GE(r.probes, 3) << "the flood was probed";
#if !defined(__SANITIZE_ADDRESS__)
        // (The address sanitizer keeps freed memory aside, so the peak says
        // nothing there.)
        EXPECT_LT(r.peakGrowthKb, c.boundKb);
#endif
        if (c.mostlyIdle) {
            EXPECT_LT(r.cpuShare, 0.5);
        }
        std::printf("[ flood    ] %s: worst %.1f ms over %d probes, peak +%ld kB, processor %.0f%%\n", c.name,
                    r.worstMs, r.probes, r.peakGrowthKb, 100 * r.cpuShare);
    }
}

}  // namespace

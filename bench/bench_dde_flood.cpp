// Four floods from misbehaving partners against a DDE service, one after
// the other, while a well-behaved client connects, asks for System|Topics
// and disconnects every 100 ms: format names (20,000 requests over 200
// connections, each naming a new format), partners that ask for a large
// item and never read, one partner that asks without pause for a small one
// and never reads, and connections that never greet or never finish a
// 16 MiB frame. Prints
// each flood's figures, and last the slowest answer the client saw:
//   worst round trip ms = <n>
// (-1 when a request failed).
#include <cstdio>

#include "flood.h"

int main(int argc, char** argv) {
    int probeMs = argc > 1 ? std::atoi(argv[1]) : 5000;
    ddeflood::ScratchSocketDir scratch;
    struct Flood {
        const char* name;
        void (*run)(const std::string&);
    };
    const Flood floods[] = {
        {"format names", ddeflood::floodFormats},
        {"partners that never read", ddeflood::floodNonReaders},
        {"one partner that never reads small answers", ddeflood::floodSlowReader},
        {"connections that never greet or never finish a frame", ddeflood::floodConnections},
    };
    double worst = 0;
    for (const Flood& f : floods) {
        ddeflood::FloodResult r = ddeflood::runFlood(scratch.dir, f.run, probeMs);
        std::printf("%-55s worst %8.1f ms  probes %3d  service peak +%6ld kB  processor %3.0f%%\n", f.name, r.worstMs,
                    r.probes, r.peakGrowthKb, 100 * r.cpuShare);
        if (r.worstMs < 0 || worst < 0) worst = -1;
        else if (r.worstMs > worst) worst = r.worstMs;
    }
    std::printf("worst round trip ms = %.0f\n", worst);
    return worst < 0 ? 1 : 0;
}

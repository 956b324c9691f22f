// A well database that holds the work the desktop tests watch (an export,
// an import) at its first statement, until the test's user thread lets it
// go on: what the user does meanwhile reaches the program while the work
// runs, however fast the work would run.
#pragma once
#include <atomic>
#include <chrono>
#include <functional>

#include "db/dynadatabase.h"
#include "tests/support/waitfor.h"

namespace xtest {

class CHoldingDatabase : public CDynaDatabase {
public:
    // Whether the work runs, asked on the program's thread at each
    // statement until it says so.
    std::function<bool()> running;
    std::atomic<bool> held{false}, released{false};

    void OnSetOptions(HSTMT hstmt) override {
        CDynaDatabase::OnSetOptions(hstmt);
        if (held || !running || !running()) return;
        held = true;
        WaitFor([this] { return released.load(); }, std::chrono::minutes(5));
    }
};

}  // namespace xtest

// Fails the test case during which the desktop toolkit failed one of its own
// checks. The toolkit's assertions are logged on standard error and counted
// (AfxGetToolkitAssertCount), never shown; without this a desktop case would
// pass whatever the toolkit complained of.
#pragma once
#include <gtest/gtest.h>

#include "ui/wx/wxbackend.h"

namespace xtest {

class ToolkitAssertListener : public testing::EmptyTestEventListener {
public:
    void OnTestStart(const testing::TestInfo&) override { m_nBefore = AfxGetToolkitAssertCount(); }
    // Runs before the result printer's OnTestEnd (gtest calls the end
    // events in reverse order), so the case is printed as failed.
    void OnTestEnd(const testing::TestInfo&) override {
        const int grown = AfxGetToolkitAssertCount() - m_nBefore;
        if (grown > 0)
            ADD_FAILURE() << grown << " toolkit assertion(s) failed during this case (see standard error)";
    }

private:
    int m_nBefore = 0;
};

// Call after testing::InitGoogleTest.
inline void FailCasesWithToolkitAsserts() {
    testing::UnitTest::GetInstance()->listeners().Append(new ToolkitAssertListener);
}

}  // namespace xtest

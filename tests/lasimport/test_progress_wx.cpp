// The two progress windows (the export's "Creating LAS File..." and the
// import's "Importing LAS File...") on the desktop backend, on a private X
// server. Their creators run on the one thread and do not return to the
// message loop while they work, so what a setter changed must be on the
// screen when the setter returns. Each case plays a seeded run of setter
// calls; after each, the window as the X server shows it is read at once
// (no loop runs) and compared with the same window once the loop has drawn
// everything: the two pictures must be the same.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "../platform/ui/xdesktop.h"
#include "lasimport/progdlg.h"
#include "res/res.h"
#include "res/resource.h"
#include "shell/progressdlg.h"
#include "ui/wx/wxbackend.h"

using xdesktop::XInput;

namespace {

const UINT IDD_OWNER = 950;

// The window that owns the progress window (the export or import dialog).
const AFX_RESOURCES& OwnerResources() {
    static AFX_RESOURCES res = [] {
        AFX_RESOURCES r;
        r.dialogs.push_back(AFX_DLGTEMPLATE{IDD_OWNER, (DWORD)(DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_VISIBLE), 0, 0,
                                            0, 432, 266, "Owner", "MS Sans Serif", 8, "", {}});
        return r;
    }();
    return res;
}

// One setter call (or a few) of a run, and what the screen shows when it
// returns: all of the window's changes so far; something new; not asked.
enum Shows { kAll, kSomethingNew, kNotAsked };
struct Step {
    std::string what;
    std::function<void()> call;
    Shows shows = kAll;
};

class ProgressOnScreen : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_in.ok());
        AfxRegisterResources(nullptr);
        RegisterProgramResources();
        AfxRegisterResources(&OwnerResources());
        // The pointer stays off the windows: no hover effect comes and goes
        // under the pictures.
        m_in.PointAt(1270, 1010);
        ASSERT_TRUE(m_owner.Create(IDD_OWNER, nullptr));
    }
    void TearDown() override {
        if (m_owner.m_hWnd) m_owner.DestroyWindow();
        Settle(5);
        AfxRegisterResources(nullptr);
    }
    // Lets the loop draw everything that waits.
    static void Settle(int rounds = 8) {
        for (int i = 0; i < rounds; ++i) {
            AfxPumpMessages();
            XInput::Pause(25);
        }
    }
    // Plays the steps on the window of this title. After a step that shows
    // all, the screen read at once equals the screen once the loop has
    // drawn; after one that shows something new, it differs from what it
    // showed before the step. The pictures must also change along the run.
    void Play(const std::string& title, const std::vector<Step>& steps) {
        Window id = 0;
        xtest::WaitFor([&] {
            AfxPumpMessages();
            id = m_in.Find(title);
            return id != 0;
        });
        ASSERT_NE(id, 0u) << title << " is not on the screen";
        Settle(20);
        std::set<std::vector<unsigned long>> seen;
        XInput::Picture before = m_in.Pixels(id);
        for (size_t i = 0; i < steps.size(); ++i) {
            steps[i].call();
            if (steps[i].shows == kNotAsked) continue;
            XInput::Picture now = m_in.Pixels(id);
            ASSERT_FALSE(now.pixels.empty());
            if (steps[i].shows == kSomethingNew) {
                ASSERT_FALSE(now == before) << "step " << i << " (" << steps[i].what << ") was not drawn";
            }
            Settle(6);
            XInput::Picture drawn = m_in.Pixels(id);
            if (steps[i].shows == kAll) {
                ASSERT_TRUE(now == drawn) << "step " << i << " (" << steps[i].what
                                          << "): the screen showed an earlier state when the setter returned";
            }
            seen.insert(drawn.pixels);
            before = drawn;
        }
        EXPECT_GT(seen.size(), steps.size() / 3) << "the window hardly changed on the screen";
    }
    XInput m_in;
    CDialog m_owner;
};

// The export's window: the percent bar with its text, the label and info
// lines the export writes directly (and has drawn), the button's caption.
TEST_F(ProgressOnScreen, ExportWindowShowsEachChangeWhenTheSetterReturns) {
    auto* p = new CProgressDlg(&m_owner);
    p->m_bModeless = TRUE;
    p->m_strTitle = "Creating LAS File...";
    ASSERT_TRUE(p->Create(&m_owner));
    std::mt19937 rng(24);
    std::vector<Step> steps;
    auto number = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int i = 0; i < 24; ++i) {
        switch (number(0, 4)) {
        case 0:
        case 1: {
            int percent = number(-5, 130);
            steps.push_back({"percent " + std::to_string(percent), [p, percent] { p->SetPercent(percent); }});
            break;
        }
        case 2: {
            std::string text = "Proccessing line " + std::to_string(number(0, 99999)) + " of 99999";
            steps.push_back({"status " + text, [p, text] { p->SetStatusText(text.c_str()); }});
            break;
        }
        case 3: {
            std::string text = "Getting Curve Values from  C" + std::to_string(number(0, 99));
            CStatic* line = number(0, 1) ? &p->m_staticLabel : &p->m_staticInfo;
            steps.push_back({"line " + text, [line, text] {
                                 line->SetWindowText(text.c_str());
                                 line->UpdateWindow();
                             }});
            break;
        }
        default: {
            std::string text = number(0, 1) ? "Please Wait..." : "Finished";
            steps.push_back({"button " + text, [p, text] { p->SetButtonText(text.c_str()); }});
            break;
        }
        }
    }
    Play("Creating LAS File...", steps);
    p->EndDialog(0);
}

// The import's window: the status, the bar's colour, an empty or full bar
// and emptied line texts at once, with whatever else changed; the
// percentages between and the depth and value texts of the line being read
// on their own when the window has not been drawn for
// CProgDlg::kDrawInterval.
TEST_F(ProgressOnScreen, ImportWindowShowsEachChangeWhenTheSetterReturns) {
    auto* p = new CProgDlg(&m_owner);
    p->m_strTitle = "Importing LAS File...";
    p->m_bAutoDelete = TRUE;
    ASSERT_TRUE(p->Create(&m_owner));
    p->ShowWindow(SW_SHOW);
    std::mt19937 rng(25);
    std::vector<Step> steps;
    auto number = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    // The four texts of one line read, as the import sets them.
    auto line = [&](Shows shows, bool empty) {
        std::string depth = empty ? "" : std::to_string(number(1000, 3000)) + ".250000";
        std::string value = empty ? "" : std::to_string(number(-999, 999)) + ".500000";
        bool wait = shows == kSomethingNew;
        return Step{"line " + depth + " " + value,
                    [p, depth, value, wait, empty] {
                        if (wait) std::this_thread::sleep_for(CProgDlg::kDrawInterval + std::chrono::milliseconds(20));
                        p->SetDepthLabel(empty ? "" : "Depth:");
                        p->SetDepthText(depth.c_str());
                        p->SetValueLabel(empty ? "" : "Value:");
                        p->SetValueText(value.c_str());
                    },
                    shows};
    };
    // Each percentage and status differs from the one before (one set again
    // changes nothing).
    int percent = -1, curve = -1;
    for (int i = 0; i < 30; ++i) {
        switch (number(0, 5)) {
        case 0: {
            // The ends of the bar, or a step between after a pause.
            for (int last = percent; percent == last;) percent = number(0, 1) ? number(0, 1) * 100 : number(1, 99);
            const bool end = percent == 0 || percent == 100;
            steps.push_back({"percent " + std::to_string(percent),
                             [p, percent, end] {
                                 if (!end)
                                     std::this_thread::sleep_for(CProgDlg::kDrawInterval + std::chrono::milliseconds(20));
                                 p->SetPercent(percent);
                             },
                             end ? kAll : kSomethingNew});
            break;
        }
        case 1: {
            for (int last = curve; curve == last;) curve = number(0, 99);
            std::string text = "Importing curve C" + std::to_string(curve);
            steps.push_back({"status " + text, [p, text] { p->SetStatusText(text.c_str()); }});
            break;
        }
        case 2: {
            COLORREF colour = number(0, 1) ? RGB(0, 255, 0) : 0;
            steps.push_back({"bar colour " + std::to_string(colour), [p, colour] { p->m_progress.SetBarColor(colour); }});
            break;
        }
        // A line read right after the window was drawn waits for the next
        // drawing.
        case 3: steps.push_back(line(kNotAsked, false)); break;
        case 4: steps.push_back(line(kSomethingNew, false)); break;
        default: steps.push_back(line(kAll, true)); break;
        }
    }
    Play("Importing LAS File...", steps);
    p->DestroyWindow();
}

}  // namespace

int main(int argc, char** argv) { return xdesktop::RunTestsOnDesktop(argc, argv); }

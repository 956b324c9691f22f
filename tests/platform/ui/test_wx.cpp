// The desktop backend on a real X server (a private Xvfb started by this
// program): every dialog of the resource script opens with each control
// where the layer puts it, and is photographed into the build folder; a
// dialog driven by real mouse and keyboard input ends with the expected
// code; message boxes, descriptor watches and painting through CDC work.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "res/res.h"
#include "res/resource.h"
#include "ui/afxwin.h"
#include "ui/wndimpl.h"
#include "ui/wx/wxbackend.h"
#include "msgboxcases.h"
#include "xdesktop.h"

#include <X11/extensions/XInput2.h>
#include <gdk/gdkx.h>
#include <sys/wait.h>
#include <wx/debug.h>

namespace fs = std::filesystem;
using xdesktop::XInput;

namespace {

// Width and height from a PNG file's header.
bool PngSize(const fs::path& path, int& width, int& height) {
    std::ifstream in(path, std::ios::binary);
    unsigned char h[24];
    if (!in.read(reinterpret_cast<char*>(h), sizeof h)) return false;
    if (h[1] != 'P' || h[2] != 'N' || h[3] != 'G') return false;
    width = (h[16] << 24) | (h[17] << 16) | (h[18] << 8) | h[19];
    height = (h[20] << 24) | (h[21] << 16) | (h[22] << 8) | h[23];
    return true;
}

// A user at the X server, on a thread of its own: waits until the dialog is
// ready, gives it time to show, then acts.
std::thread UserOnceReady(const std::atomic<bool>& ready, std::function<void(XInput&)> act) {
    return std::thread([&ready, act] {
        XInput in;
        if (!in.ok()) return;
        for (int i = 0; i < 200 && !ready; ++i) XInput::Pause(25);
        XInput::Pause(800);
        act(in);
    });
}

CPoint ScreenCenter(CWnd& wnd) {
    CRect r;
    wnd.GetWindowRect(&r);
    return r.CenterPoint();
}

// ---------------------------------------------------------------------------

class DesktopDialog : public testing::TestWithParam<UINT> {};

TEST_P(DesktopDialog, OpensWithEveryControlInPlaceAndIsPhotographed) {
    const UINT id = GetParam();
    CDialog dlg;
    ASSERT_TRUE(dlg.Create(id, nullptr));
    dlg.ShowWindow(SW_SHOW);
    AFX_WNDSTATE* s = dlg.GetState();
    ASSERT_NE(s, nullptr);
    const AFX_DLGTEMPLATE* tmpl = AfxFindDialogTemplate(id);
    ASSERT_NE(tmpl, nullptr);
    EXPECT_EQ(s->children.size(), tmpl->items.size());

    // Sample content, so that the photograph shows lines laid out at tab
    // stops as the export and import dialogs set them.
    for (AFX_WNDSTATE* c : s->children) {
        CWnd* w = CWnd::FromHandle(AfxHandleOf(c));
        if (c->kind == AFX_KIND_LISTBOX) {
            int stops[2] = {90, 95};
            w->SendMessage(LB_SETTABSTOPS, 2, (LPARAM)stops);
            for (const char* line : {"DEPT.\tM", "GR.\tGAPI", "NPHI.\tV/V"})
                w->SendMessage(LB_ADDSTRING, 0, (LPARAM)line);
        } else if (c->kind == AFX_KIND_EDIT && (c->style & ES_MULTILINE)) {
            int stops[2] = {70, 95};
            w->SendMessage(EM_SETTABSTOPS, 2, (LPARAM)stops);
            w->SetWindowText("UWI\t100/01-02-003-04W5/00\r\nWell Name\tDEMO 1\r\nCompany\tVELTRANO");
        }
    }

    fs::path dir = VEXO_SCREENSHOT_DIR;
    fs::create_directories(dir);
    fs::path png = dir / ("dialog-" + std::to_string(id) + ".png");
    fs::remove(png);
    ASSERT_TRUE(AfxSaveWindowImage(dlg.m_hWnd, png.string().c_str()));

    // The face's client area is the model's, and so is every visible
    // control's place (a drop-down combo box is as high as its field).
    CRect client;
    ASSERT_TRUE(AfxGetFaceRect(dlg.m_hWnd, &client));
    EXPECT_EQ(client.Width(), s->ClientRect().Width());
    EXPECT_EQ(client.Height(), s->ClientRect().Height());
    for (AFX_WNDSTATE* c : s->children) {
        if (!c->IsVisible()) continue;
        CRect face;
        ASSERT_TRUE(AfxGetFaceRect(AfxHandleOf(c), &face)) << c->nID;
        EXPECT_EQ(face.left, c->rect.left) << "control " << c->nID;
        EXPECT_EQ(face.top, c->rect.top) << "control " << c->nID;
        EXPECT_EQ(face.Width(), c->rect.Width()) << "control " << c->nID;
        if (c->kind != AFX_KIND_COMBOBOX || (c->style & 3) == CBS_SIMPLE) {
            EXPECT_EQ(face.Height(), c->rect.Height()) << "control " << c->nID;
        }
    }

    int w = 0, h = 0;
    ASSERT_TRUE(PngSize(png, w, h));
    EXPECT_EQ(w, client.Width());
    EXPECT_EQ(h, client.Height());
    dlg.DestroyWindow();
}

std::vector<UINT> AllDialogIds() {
    std::vector<UINT> ids;
    for (const AFX_DLGTEMPLATE& d : ProgramResources().dialogs) ids.push_back(d.nID);
    return ids;
}

INSTANTIATE_TEST_SUITE_P(ResourceScript, DesktopDialog, testing::ValuesIn(AllDialogIds()),
                         [](const testing::TestParamInfo<UINT>& info) { return std::to_string(info.param); });

// The null-value dialog, driven by the mouse and the keyboard: a click into
// the edit field, a typed digit, Enter for the default button.
class CNullValueDlg : public CDialog {
public:
    CNullValueDlg() : CDialog(111) {}
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        edit = ScreenCenter(*GetDlgItem(1046));
        ready = true;
        return TRUE;
    }
    CString typed;
    void OnOK() override {
        GetDlgItemText(1046, typed);
        CDialog::OnOK();
    }
    CPoint edit;
    std::atomic<bool> ready{false};
};

TEST(DesktopInput, ClickAndKeysEndTheDialogThroughItsDefaultButton) {
    CNullValueDlg dlg;
    std::thread user = UserOnceReady(dlg.ready, [&dlg](XInput& in) {
        in.PointAt(dlg.edit.x, dlg.edit.y);
        in.Click(dlg.edit.x, dlg.edit.y);
        in.Key(XK_7);
        in.Key(XK_Return);
    });
    INT_PTR code = dlg.DoModal();
    user.join();
    EXPECT_EQ(code, IDOK);
    EXPECT_STREQ(dlg.typed, "7");
}

// The log chooser: a click on the first line of its sorted list selects
// that line in the window model; Enter ends the dialog.
class CPickDlg : public CDialog {
public:
    CPickDlg() : CDialog(115) {}
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        auto* list = static_cast<CListBox*>(GetDlgItem(1035));
        list->AddString("LOG-B");
        list->AddString("LOG-A");
        CRect r;
        list->GetWindowRect(&r);
        firstLine = CPoint(r.left + 20, r.top + 8);
        ready = true;
        return TRUE;
    }
    void OnOK() override {
        auto* list = static_cast<CListBox*>(GetDlgItem(1035));
        if (list->GetCurSel() >= 0) list->GetText(list->GetCurSel(), chosen);
        CDialog::OnOK();
    }
    CPoint firstLine;
    CString chosen;
    std::atomic<bool> ready{false};
};

TEST(DesktopInput, ClickInAListSelectsTheLineInTheModel) {
    CPickDlg dlg;
    std::thread user = UserOnceReady(dlg.ready, [&dlg](XInput& in) {
        in.PointAt(dlg.firstLine.x, dlg.firstLine.y);
        in.Click(dlg.firstLine.x, dlg.firstLine.y);
        in.Key(XK_Return);
    });
    INT_PTR code = dlg.DoModal();
    user.join();
    EXPECT_EQ(code, IDOK);
    EXPECT_STREQ(dlg.chosen, "LOG-A");
}

// What the screen shows at a point of a dialog's client area.
COLORREF PixelAt(CWnd& dlg, CPoint pt) {
    COLORREF c = 0xFFFFFFFF;
    EXPECT_TRUE(AfxGetScreenPixel(dlg.m_hWnd, pt, &c));
    return c;
}

// A control's place in its dialog's client area.
CRect PlaceOf(CWnd& dlg, UINT id) {
    CRect r;
    dlg.GetDlgItem(id)->GetWindowRect(&r);
    dlg.ScreenToClient(&r);
    return r;
}

// Lets the desktop map, paint and finish its transitions (the theme eases a
// button from one look to the other in 200 ms, counted from the first frame
// drawn after the change).
void Settle() {
    for (int i = 0; i < 25; ++i) {
        AfxGetDesktopBackend()->PumpMessages();
        XInput::Pause(20);
    }
}

void PointerAway() {
    XInput in;
    if (in.ok()) in.PointAt(1270, 1010);
}

// The default push button of each dialog shows as the default while the
// focus is on a control that is not a push button: its edge is not that of
// the dialog's other push buttons (which all look alike). A push button with
// the focus shows as the default instead, as Enter would press it.
TEST(DesktopLook, DefaultPushButtonStandsOut) {
    struct Case {
        UINT dialog, defaultButton, plainButton, otherPlainButton, field;
    };
    const Case cases[] = {
        {6002, IDC_CHOOSE_WELL, IDC_CHOOSE_FILE, IDC_CREATE_FILE, IDC_STORAGE_UNIT},
        {112, IDC_CHOOSE_LOG, IDC_CHOOSE_FILE, IDC_IMPORT_LAS, IDC_STORAGE_UNIT},
        {110, IDOK, IDC_QUERY, IDCANCEL, IDC_RECORD_COMBO},
        {115, IDOK, IDCANCEL, 0, IDC_LOG_LIST},
        {117, IDOK, IDCANCEL, 0, IDC_CURVE_LIST},
    };
    PointerAway();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dialog);
        CDialog dlg;
        ASSERT_TRUE(dlg.Create(c.dialog, nullptr));
        dlg.ShowWindow(SW_SHOW);
        // The left edge at half height, outermost pixel and the one inside it.
        auto edge = [&](UINT id) {
            CRect r = PlaceOf(dlg, id);
            int y = r.CenterPoint().y;
            return std::make_pair(PixelAt(dlg, CPoint(r.left, y)), PixelAt(dlg, CPoint(r.left + 1, y)));
        };
        auto focusOn = [&](UINT id) {
            dlg.GetDlgItem(id)->SetFocus();
            Settle();
        };
        focusOn(c.field);
        // Photographed as well, with the focus in the field.
        fs::path dir = VEXO_SCREENSHOT_DIR;
        fs::create_directories(dir);
        EXPECT_TRUE(AfxSaveWindowImage(
            dlg.m_hWnd, (dir / ("default-button-" + std::to_string(c.dialog) + ".png")).string().c_str()));
        auto def = edge(c.defaultButton), plain = edge(c.plainButton);
        EXPECT_TRUE(def != plain) << std::hex << def.first << " " << def.second << " / " << plain.first << " "
                                  << plain.second;
        if (c.otherPlainButton) {
            EXPECT_TRUE(edge(c.otherPlainButton) == plain);
            focusOn(c.plainButton);
            EXPECT_TRUE(edge(c.plainButton) == def) << "a push button with the focus shows as the default";
            EXPECT_TRUE(edge(c.defaultButton) == plain);
        }
        dlg.DestroyWindow();
    }
}

// The tree view of the layer mapping and the progress bar of the progress
// window have the theme's frame, the one an edit field has, not a dark line.
TEST(DesktopLook, TreeAndProgressBarHaveTheThemesFrame) {
    PointerAway();
    CDialog reference;
    ASSERT_TRUE(reference.Create(114, nullptr));
    reference.ShowWindow(SW_SHOW);
    Settle();
    CRect field = PlaceOf(reference, IDC_LAYER_CURVE_ID);
    COLORREF frame = PixelAt(reference, CPoint(field.left, field.CenterPoint().y));
    EXPECT_NE(frame, PixelAt(reference, CPoint(field.left - 2, field.CenterPoint().y))) << "the field has a frame";
    reference.DestroyWindow();

    struct Case {
        UINT dialog, control;
    };
    for (const Case& c : {Case{114, IDC_LAYER_TREE}, Case{113, IDC_PROG_BAR}}) {
        SCOPED_TRACE(c.control);
        CDialog dlg;
        ASSERT_TRUE(dlg.Create(c.dialog, nullptr));
        dlg.ShowWindow(SW_SHOW);
        Settle();
        CRect r = PlaceOf(dlg, c.control);
        CPoint mid = r.CenterPoint();
        for (CPoint pt : {CPoint(r.left, mid.y), CPoint(mid.x, r.top), CPoint(r.right - 1, mid.y), CPoint(mid.x, r.bottom - 1)}) {
            EXPECT_EQ(PixelAt(dlg, pt), frame) << std::hex << "at " << pt.x << "," << pt.y;
        }
        dlg.DestroyWindow();
    }
}

// The paging scroll bar of the lookup dialog has arrows at its ends: a
// click on the lower one scrolls a line down, on the upper one a line up.
class CLookupDlg : public CDialog {
public:
    CLookupDlg() : CDialog(110) {}
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        auto* bar = static_cast<CScrollBar*>(GetDlgItem(IDC_RECORD_SCROLL));
        bar->SetScrollRange(0, 100);
        bar->SetScrollPos(50);
        CRect r;
        bar->GetWindowRect(&r);
        lowerEnd = CPoint(r.CenterPoint().x, r.bottom - 5);
        upperEnd = CPoint(r.CenterPoint().x, r.top + 5);
        ready = true;
        return TRUE;
    }
    afx_msg void OnVScroll(UINT nSBCode, UINT, CScrollBar*) {
        codes.push_back(nSBCode);
        heard = static_cast<int>(codes.size());
        if (nSBCode != SB_LINEDOWN) EndDialog(IDOK);
    }
    CPoint lowerEnd, upperEnd;
    std::vector<UINT> codes;
    std::atomic<int> heard{0};
    std::atomic<bool> ready{false};
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CLookupDlg, CDialog)
    ON_WM_VSCROLL()
END_MESSAGE_MAP()

TEST(DesktopInput, ScrollBarArrowsScrollByLines) {
    CLookupDlg dlg;
    // On a busy machine the dialog may not be up yet: each arrow is clicked
    // again until the dialog has heard of it.
    std::thread user = UserOnceReady(dlg.ready, [&dlg](XInput& in) {
        for (int i = 0; i < 20 && dlg.heard == 0; ++i) {
            in.Click(dlg.lowerEnd.x, dlg.lowerEnd.y);
            XInput::Pause(500);
        }
        int before = dlg.heard;
        for (int i = 0; i < 20 && dlg.heard == before; ++i) {
            in.Click(dlg.upperEnd.x, dlg.upperEnd.y);
            XInput::Pause(500);
        }
        if (dlg.heard == before) in.Key(XK_Escape);  // ends the dialog when the clicks did not
    });
    INT_PTR code = dlg.DoModal();
    user.join();
    EXPECT_EQ(code, IDOK);
    // Lines down from the lower arrow, then a line up from the upper one.
    ASSERT_GE(dlg.codes.size(), 2u);
    EXPECT_EQ(dlg.codes.back(), static_cast<UINT>(SB_LINEUP));
    for (size_t i = 0; i + 1 < dlg.codes.size(); ++i) EXPECT_EQ(dlg.codes[i], static_cast<UINT>(SB_LINEDOWN));
}

// Enter in an edit field of the export dialog presses its default push
// button, "Choose Well:".
class CExportFaceDlg : public CDialog {
public:
    CExportFaceDlg() : CDialog(6002) {}
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        field = ScreenCenter(*GetDlgItem(IDC_STORAGE_UNIT));
        ready = true;
        return TRUE;
    }
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
        if (HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) != IDCANCEL) {
            pressed = LOWORD(wParam);
            done = true;
            EndDialog(IDOK);
            return TRUE;
        }
        return CDialog::OnCommand(wParam, lParam);
    }
    CPoint field;
    UINT pressed = 0;
    std::atomic<bool> ready{false}, done{false};
};

TEST(DesktopInput, EnterPressesTheDefaultPushButton) {
    CExportFaceDlg dlg;
    // Again until the dialog has heard of it, should it not be up yet.
    std::thread user = UserOnceReady(dlg.ready, [&dlg](XInput& in) {
        for (int i = 0; i < 20 && !dlg.done; ++i) {
            in.PointAt(dlg.field.x, dlg.field.y);
            in.Click(dlg.field.x, dlg.field.y);
            in.Key(XK_Return);
            XInput::Pause(500);
        }
        if (!dlg.done) in.Key(XK_Escape);
    });
    INT_PTR code = dlg.DoModal();
    user.join();
    EXPECT_EQ(code, IDOK);
    EXPECT_EQ(dlg.pressed, static_cast<UINT>(IDC_CHOOSE_WELL));
}

TEST(DesktopInput, MessageBoxAnswersWithTheButtonPressed) {
    // The box may take a while to come up on a busy machine: Enter is
    // pressed again until it has answered.
    std::atomic<bool> answered{false};
    std::thread user([&answered] {
        XInput in;
        if (!in.ok()) return;
        for (int round = 0; round < 40 && !answered; ++round) {
            XInput::Pause(round == 0 ? 1200 : 600);
            if (answered) break;
            // With no window to own it, the box stands in the middle of the screen.
            in.PointAt(640, 512);
            in.Key(XK_Return);
        }
    });
    int answer = AfxMessageBox("LAS File Created", MB_OK | MB_ICONINFORMATION);
    answered = true;
    user.join();
    EXPECT_EQ(answer, IDOK);
}

// Every kind of message box answers Escape, Enter and the close box as the
// platform does; a box that stays open still answers its buttons.
TEST(DesktopInput, MessageBoxKeysAndCloseBoxAnswerAsOnThePlatform) {
    for (const msgboxcases::BoxCase& c : msgboxcases::kBoxCases) {
        SCOPED_TRACE(c.name);
        const std::string caption = std::string("Box: ") + c.name;
        std::atomic<bool> answered{false};
        bool seen = false, stayed = false;
        std::thread user([&] {
            XInput in;
            if (!in.ok()) return;
            XInput::Shown box{};
            if (!in.WaitForTitled(caption, 30000, &box)) return;
            seen = true;
            XInput::Pause(300);
            in.PointAt(box.x + box.width / 2, box.y + 8);
            auto act = [&](char key) {
                if (key == 'E') in.Key(XK_Escape);
                else if (key == 'R') in.Key(XK_Return);
                else if (key == 'T') in.Key(XK_Tab);
                else in.RequestClose(box.id);
            };
            act(c.action);
            if (c.answer == 0) {
                XInput::Pause(500);
                stayed = !answered && in.FindTitled(caption);
                for (const char* k = c.then; *k; ++k) act(*k);
            }
            // A box a wrong answer left open is ended by its default button.
            for (int i = 0; i < 40 && !answered; ++i) {
                XInput::Pause(250);
                if (!answered) in.Key(XK_Return);
            }
        });
        const int answer = AfxGetDesktopBackend()->MessageBox(nullptr, c.name, caption.c_str(), c.nType);
        answered = true;
        user.join();
        EXPECT_TRUE(seen);
        if (c.answer) {
            EXPECT_EQ(answer, c.answer);
        } else {
            EXPECT_TRUE(stayed) << "the box went at once";
            EXPECT_EQ(answer, c.thenAnswer);
        }
    }
}

// The save form of the file dialog: a name typed into it comes back as a
// path in the folder it opened on, with the default extension added.
TEST(DesktopInput, FileDialogReturnsTheTypedName) {
    fs::path dir = fs::temp_directory_path() / ("wx-filedlg-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string folder = dir.string();
    CFileDialog save(FALSE, "las", "*.las", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, "LAS files (*.las) | *.las ||");
    save.m_ofn.lpstrTitle = "Choose LAS filename";
    save.m_ofn.lpstrInitialDir = folder.c_str();
    // The chooser takes a while to come up the first time, and on a busy
    // machine its field may take the keyboard only after the first keys:
    // once the chooser is on the screen the name is typed twice over
    // whatever the field holds, and again until the dialog answers.
    std::atomic<bool> answered{false};
    std::thread user([&answered] {
        XInput in;
        if (!in.ok()) return;
        for (int round = 0; round < 20 && !answered; ++round) {
            if (!in.WaitForTitled("Choose LAS filename", 1500, nullptr)) continue;
            XInput::Pause(300);
            if (answered) break;
            in.PointAt(400, 300);
            for (int twice = 0; twice < 2; ++twice) {
                in.SelectAll();
                for (KeySym k : {XK_w, XK_e, XK_l, XK_l, XK_1}) in.Key(k);
            }
            in.Key(XK_Return);
            XInput::Pause(1500);
        }
    });
    const INT_PTR code = save.DoModal();
    answered = true;
    user.join();
    EXPECT_EQ(code, IDOK);
    EXPECT_STREQ(save.GetPathName(), (dir / "well1.las").string().c_str());
    fs::remove_all(dir);
}

// A name typed without its extension that names an existing file once the
// default extension is on is asked about before the chooser answers: No
// brings the chooser back, Yes takes the name; a new name is not asked about.
TEST(DesktopInput, FileDialogAsksBeforeReplacingANameTypedWithoutExtension) {
    fs::path dir = fs::temp_directory_path() / ("wx-replace-" + std::to_string(getpid()));
    fs::create_directories(dir);
    std::ofstream(dir / "well.las") << "~Version\n";
    struct Case {
        const char* typed;
        const char* chosen;
        int questions;  // "already exists" questions before the answer
    } cases[] = {{"well", "well.las", 2}, {"well.las", "well.las", 2}, {"fresh", "fresh.las", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        const std::string folder = dir.string();
        CFileDialog save(FALSE, "las", "*.las", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                         "LAS files (*.las) | *.las ||");
        save.m_ofn.lpstrTitle = "Choose LAS filename";
        save.m_ofn.lpstrInitialDir = folder.c_str();
        std::atomic<bool> answered{false};
        int questions = 0;
        std::thread user([&] {
            XInput in;
            if (!in.ok()) return;
            // The name typed (over whatever the field holds) and Enter; the
            // question, when it comes, answered No the first time (Tab to
            // "No", Enter) and Yes the second.
            for (int round = 0; round < 20 && !answered; ++round) {
                XInput::Shown chooser{};
                if (!in.WaitForTitled("Choose LAS filename", 20000, &chooser)) return;
                XInput::Pause(round == 0 ? 1500 : 800);
                in.PointAt(chooser.x + chooser.width / 2, chooser.y + chooser.height / 2);
                in.SelectAll();
                in.Type(c.typed);
                in.Key(XK_Return);
                XInput::Shown ask{};
                if (!in.WaitForTitled("Confirm Save As", 2500, &ask)) continue;
                ++questions;
                XInput::Pause(300);
                in.PointAt(ask.x + ask.width / 2, ask.y + 8);
                if (questions == 1) in.Key(XK_Tab);
                in.Key(XK_Return);
                if (questions >= 2) break;
            }
        });
        const INT_PTR code = save.DoModal();
        answered = true;
        user.join();
        EXPECT_EQ(code, IDOK);
        EXPECT_STREQ(save.GetPathName(), (dir / c.chosen).string().c_str());
        EXPECT_EQ(questions, c.questions);
    }
    std::ifstream in(dir / "well.las");
    std::string first;
    std::getline(in, first);
    EXPECT_EQ(first, "~Version");
    fs::remove_all(dir);
}

// Texts are bytes: UTF-8 (from the database, the file system, the user)
// shows as its letters whatever the process's locale, and a text that is
// not UTF-8 (a file from a Windows code page) shows one letter per byte
// rather than nothing. Tabbed list lines keep their letters too.
TEST(DesktopText, TextsShowAsUtf8OrOneLetterPerByte) {
    CDialog dlg;
    ASSERT_TRUE(dlg.Create(IDD_LAS, nullptr));
    dlg.ShowWindow(SW_SHOW);
    const char* const kOelfeld = "\xC3\x96lfeld \xE2\x82\xAC \xE6\xB2\xB9\xE7\x94\xB0";  // "Ölfeld € 油田"
    dlg.SetWindowText("Gr\xC3\xB6\xC3\x9F" "e");
    dlg.SetDlgItemText(IDC_WELL_NAME, kOelfeld);
    dlg.SetDlgItemText(IDC_FILE_NAME, "/tmp/\xD6lfeld.las");  // Windows-1252
    auto* list = static_cast<CListBox*>(dlg.GetDlgItem(IDC_CURVES));
    list->AddString("\xC3\x96L.\t\xC2\xB5s/m");
    list->AddString("GR.\tAPI");
    Settle();

    struct Case {
        HWND hWnd;
        const char* shown;
    };
    for (const Case& c : {Case{dlg.m_hWnd, "Gr\xC3\xB6\xC3\x9F" "e"}, Case{dlg.GetDlgItem(IDC_WELL_NAME)->m_hWnd, kOelfeld},
                          Case{dlg.GetDlgItem(IDC_FILE_NAME)->m_hWnd, "/tmp/\xC3\x96lfeld.las"}}) {
        CString text;
        ASSERT_TRUE(AfxGetFaceText(c.hWnd, &text));
        EXPECT_STREQ(text, c.shown);
    }
    CString lines;
    ASSERT_TRUE(AfxGetFaceText(list->m_hWnd, &lines));
    std::string shown = lines.GetString();
    EXPECT_EQ(shown.rfind("\xC3\x96L.", 0), 0u) << shown;
    EXPECT_NE(shown.find("\xC2\xB5s/m\nGR."), std::string::npos) << shown;
    EXPECT_EQ(shown.find('\t'), std::string::npos) << shown;
    dlg.DestroyWindow();
}

// A window of a registered class paints itself through CDC; what it draws
// reaches the screen, also while the program is busy (UpdateWindow).
class CSolidBar : public CWnd {
public:
    COLORREF colour = RGB(255, 0, 0);
    int paints = 0;
protected:
    afx_msg void OnPaint() {
        CPaintDC dc(this);
        CRect rc;
        GetClientRect(&rc);
        dc.FillSolidRect(&rc, colour);
        ++paints;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CSolidBar, CWnd)
    ON_WM_PAINT()
END_MESSAGE_MAP()

TEST(DesktopPaint, RegisteredClassPaintsThroughCDC) {
    WNDCLASS wc{};
    wc.lpszClassName = "DesktopTestBar";
    AfxRegisterClass(&wc);
    CDialog dlg;
    ASSERT_TRUE(dlg.Create(10400, nullptr));
    CRect place;
    dlg.GetDlgItem(1000)->GetWindowRect(&place);
    dlg.ScreenToClient(&place);
    CSolidBar bar;
    ASSERT_TRUE(bar.Create("DesktopTestBar", "", WS_CHILD | WS_VISIBLE, place, &dlg, 4711));
    CPoint centre = place.CenterPoint();
    COLORREF seen = 0;
    ASSERT_TRUE(AfxGetScreenPixel(dlg.m_hWnd, centre, &seen));
    EXPECT_EQ(seen, RGB(255, 0, 0));
    EXPECT_GT(bar.paints, 0);

    // Busy: no loop runs, only UpdateWindow.
    bar.colour = RGB(0, 0, 255);
    bar.Invalidate();
    bar.UpdateWindow();
    int paints = bar.paints;
    EXPECT_GT(paints, 1);
    ASSERT_TRUE(AfxGetScreenPixel(dlg.m_hWnd, centre, &seen));
    EXPECT_EQ(seen, RGB(0, 0, 255));
    bar.DestroyWindow();
    dlg.DestroyWindow();
}

// Drawing while the program works (UpdateWindow) drops what the user
// pressed only inside a busy scope; outside one a press waits for the loop
// and clicks what it was pressed on.
class CClickCountDlg : public CDialog {
public:
    int clicks = 0;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
        if (LOWORD(wParam) == IDCANCEL && HIWORD(wParam) == BN_CLICKED) {
            ++clicks;
            return TRUE;
        }
        return CDialog::OnCommand(wParam, lParam);
    }
};

// Whether a key or button press waits on the toolkit's connection to the X
// server, looked at without taking anything from its queue.
Bool NotePress(Display*, XEvent* e, XPointer found) {
    const bool press = e->type == ButtonPress || e->type == KeyPress ||
                       (e->type == GenericEvent && (e->xcookie.evtype == XI_ButtonPress || e->xcookie.evtype == XI_KeyPress));
    if (press) *reinterpret_cast<bool*>(found) = true;
    return False;
}
bool PressWaiting(Display* toolkit) {
    XEventsQueued(toolkit, QueuedAfterReading);
    bool found = false;
    XEvent e;
    XCheckIfEvent(toolkit, &e, NotePress, reinterpret_cast<XPointer>(&found));
    return found;
}

// Polls the window layer's loop until `done` holds; false after timeoutMs.
bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 20000) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= until) return false;
        AfxGetUiBackend()->PumpMessages();
        XInput::Pause(10);
    }
    return true;
}

TEST(DesktopPaint, OnlyInsideABusyScopeDrawingDropsPresses) {
    CClickCountDlg dlg;
    ASSERT_TRUE(dlg.Create(IDD_PROGRESS, nullptr));
    XInput in;
    ASSERT_TRUE(in.ok());
    ASSERT_TRUE(PumpUntil([&] { return in.FindTitled("Job in progress..."); }));
    const CPoint button = ScreenCenter(*dlg.GetDlgItem(IDCANCEL));
    Display* toolkit = gdk_x11_display_get_xdisplay(gdk_display_get_default());
    // A click on the button, its press waiting when the window is drawn.
    auto clickThenDraw = [&](bool busy) {
        in.Click(button.x, button.y);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!PressWaiting(toolkit) && std::chrono::steady_clock::now() < until) XInput::Pause(10);
        ASSERT_TRUE(PressWaiting(toolkit));
        std::optional<CBusyScope> scope;
        if (busy) scope.emplace();
        dlg.Invalidate();
        dlg.UpdateWindow();
    };
    clickThenDraw(true);
    clickThenDraw(false);
    // The loop handles what waits in order: a press the busy drawing had
    // kept would have clicked before the second one.
    EXPECT_TRUE(PumpUntil([&] { return dlg.clicks > 0; })) << "the press drawn over outside a busy scope is lost";
    EXPECT_EQ(dlg.clicks, 1);
    EXPECT_FALSE(AfxIsBusy());
    dlg.DestroyWindow();
}

TEST(DesktopLoop, WatchedDescriptorCallsBackFromTheLoop) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    CUiBackend* backend = AfxGetDesktopBackend();
    ASSERT_NE(backend, nullptr);
    int calls = 0;
    UINT_PTR watch = backend->WatchFd(fds[0], [&] {
        char c;
        if (read(fds[0], &c, 1) == 1) ++calls;
    });
    ASSERT_NE(watch, 0u);
    backend->PumpMessages();
    EXPECT_EQ(calls, 0);
    ASSERT_EQ(write(fds[1], "x", 1), 1);
    for (int i = 0; i < 100 && calls == 0; ++i) {
        backend->PumpMessages();
        XInput::Pause(10);
    }
    EXPECT_EQ(calls, 1);
    backend->UnwatchFd(watch);
    ASSERT_EQ(write(fds[1], "y", 1), 1);
    for (int i = 0; i < 10; ++i) backend->PumpMessages();
    EXPECT_EQ(calls, 1);
    close(fds[0]);
    close(fds[1]);
}

// Messages posted while a loop runs are delivered by that loop: a dialog
// that posts itself Cancel from OnInitDialog ends with IDCANCEL.
class CSelfCancellingDlg : public CDialog {
public:
    CSelfCancellingDlg() : CDialog(111) {}
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        PostMessage(WM_COMMAND, IDCANCEL, 0);
        return TRUE;
    }
};

TEST(DesktopLoop, PostedMessagesReachTheModalLoop) {
    CSelfCancellingDlg dlg;
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
}

// A modal dialog run from inside another one's loop ends first; the outer
// one then ends with its own code.
class COuterDlg : public CDialog {
public:
    COuterDlg() : CDialog(115) {}
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        PostMessage(WM_USER + 5);
        return TRUE;
    }
    afx_msg LRESULT OnRunInner(WPARAM, LPARAM) {
        CSelfCancellingDlg inner;
        innerCode = inner.DoModal();
        EndDialog(IDOK);
        return 0;
    }
    INT_PTR innerCode = 0;
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(COuterDlg, CDialog)
    ON_MESSAGE(WM_USER + 5, OnRunInner)
END_MESSAGE_MAP()

TEST(DesktopLoop, NestedModalLoopsEndInnermostFirst) {
    COuterDlg dlg;
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.innerCode, IDCANCEL);
}

TEST(DesktopLoop, QuitPostedFromAWatchEndsTheApplicationLoop) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    CUiBackend* backend = AfxGetDesktopBackend();
    UINT_PTR watch = backend->WatchFd(fds[0], [&] {
        char c;
        if (read(fds[0], &c, 1) == 1) PostQuitMessage(7);
    });
    ASSERT_EQ(write(fds[1], "q", 1), 1);
    EXPECT_EQ(backend->RunMessageLoop(), 7);
    backend->UnwatchFd(watch);
    AfxResetMessageQueue();
    close(fds[0]);
    close(fds[1]);
}

// ---------------------------------------------------------------------------
// A failed check inside the toolkit fails the case during which it came and
// leaves the next one alone: the program runs itself on two cases of its
// own, the first of which makes the toolkit fail a check.

constexpr char kProbeVariable[] = "VEXO_TOOLKIT_ASSERT_PROBE";

TEST(DesktopToolkit, AFailedCheckFailsTheCaseItCameIn) {
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    setenv(kProbeVariable, "1", 1);
    FILE* child = popen(("'" + self + "' --gtest_filter='ToolkitAssertProbe.*' 2>&1").c_str(), "r");
    unsetenv(kProbeVariable);
    ASSERT_NE(child, nullptr);
    std::string out;
    char buf[4096];
    while (size_t n = std::fread(buf, 1, sizeof buf, child)) out.append(buf, n);
    const int status = pclose(child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0) << out;
    EXPECT_NE(out.find("[  FAILED  ] ToolkitAssertProbe.FailsACheck"), std::string::npos) << out;
    EXPECT_NE(out.find("[       OK ] ToolkitAssertProbe.ComesAfter"), std::string::npos) << out;
    EXPECT_NE(out.find("toolkit assertion(s) failed during this case"), std::string::npos) << out;
}

class ToolkitAssertProbe : public testing::Test {
public:
    explicit ToolkitAssertProbe(bool fail) : m_bFail(fail) {}
    void TestBody() override {
        if (m_bFail) wxFAIL_MSG("a check failed on purpose");
    }

private:
    bool m_bFail;
};

// The probe's cases exist only in the run that the case above starts.
const bool kProbesRegistered = std::getenv(kProbeVariable) != nullptr &&
    (testing::RegisterTest("ToolkitAssertProbe", "FailsACheck", nullptr, nullptr, __FILE__, __LINE__,
                           []() -> testing::Test* { return new ToolkitAssertProbe(true); }),
     testing::RegisterTest("ToolkitAssertProbe", "ComesAfter", nullptr, nullptr, __FILE__, __LINE__,
                           []() -> testing::Test* { return new ToolkitAssertProbe(false); }),
     true);

}  // namespace

int main(int argc, char** argv) { return xdesktop::RunTestsOnDesktop(argc, argv); }

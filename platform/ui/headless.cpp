// The headless backend and the test driver that works it.
#include "ui/headless.h"

#include <cxxabi.h>
#include <poll.h>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <typeinfo>

#include "ui/dialog.h"
#include "ui/testdriver.h"
#include "ui/wndimpl.h"

namespace {

struct Watch {
    int fd;
    std::function<void()> fn;
};

// The backend's whole test-controlled state: scripts and queued answers fed by the uitest
// functions, and records of the modals, message boxes and file dialogs that happened. Install
// replaces it with a default-constructed copy before each test.
struct HeadlessData {
    CSize screen{1024, 768};
    // RunModalLoop looks here after onceScripts, first by template ID, then by demangled class
    // name, then by runtime class name; these scripts stay and answer every matching dialog.
    std::map<UINT, uitest::ModalScript> scriptsById;
    std::map<std::string, uitest::ModalScript> scriptsByClass;
    // Each once-script answers exactly one modal, whichever comes next, and wins over the keyed
    // maps.
    std::deque<uitest::ModalScript> onceScripts;
    std::vector<uitest::ModalRecord> modals;
    // Used only while no boxHandler is set; front first, and it may hold the negative key answers
    // below.
    std::deque<int> boxAnswers;
    std::function<int(const uitest::MessageBoxRecord&)> boxHandler;
    std::vector<uitest::MessageBoxRecord> boxes;
    struct FileAnswer {
        BOOL bOk;
        CString path;
        // IDYES or IDNO to answer the replace question, or 0 to leave it to the message box
        // answers.
        int nReplace;
    };
    int nReplaceAnswer = 0;  // the last chooser's answer to the replace question (0: the box script's)
    std::deque<FileAnswer> fileAnswers;
    std::vector<uitest::FileDialogRecord> files;
    BOOL bWaitCursor = FALSE;
    // Keyed by IDs counted up from nextWatch, so 0 never names a watch and IDs are not reused
    // until Install resets the data.
    std::map<UINT_PTR, Watch> watches;
    UINT_PTR nextWatch = 1;
};

// Queued answers that stand for a key or the close box rather than a button.
constexpr int kAnswerEnter = -1;
// Negative, so they cannot equal a real button ID; MessageBox turns them into a button before it
// checks the answer.
constexpr int kAnswerEscape = -2;
constexpr int kAnswerClose = -3;

// Allocated on first use and never freed, and Install assigns to it rather than replacing it, so
// references taken earlier stay valid.
HeadlessData& data() {
    static auto& d = *new HeadlessData;  // lives as long as the process
    return d;
}

// Throws uitest::Failure with the message; callers rely on it never returning.
[[noreturn]] void fail(const CString& what) { throw uitest::Failure(std::string((LPCSTR)what)); }

// Demangles the dynamic type of the dialog (falling back to the raw typeid name) and keeps what
// follows the last "::", so "app::CAboutDlg" gives "CAboutDlg"; null gives an empty string.
std::string className(CDialog* d) {
    if (d == nullptr) return std::string();
    int status = 0;
    char* dem = abi::__cxa_demangle(typeid(*d).name(), nullptr, nullptr, &status);
    std::string name = (status == 0 && dem) ? dem : typeid(*d).name();
    std::free(dem);
    size_t colon = name.rfind("::");
    if (colon != std::string::npos) name = name.substr(colon + 2);
    return name;
}

// Produces text such as: dialog 100 "About" (CAboutDlg); the ID is 0 for a window that is not a
// CDialog, and the caption is empty once the window is gone.
CString describe(HWND h) {
    CString s;
    AFX_WNDSTATE* st = AfxWndState(h);
    CDialog* d = dynamic_cast<CDialog*>(CWnd::FromHandlePermanent(h));
    s.Format("dialog %u \"%s\" (%s)", d ? d->m_nIDTemplate : 0u, IsWindow(h) ? (LPCSTR)st->text : "",
             className(d).c_str());
    return s;
}

// The window's pixels live in its pFace slot, created on first use and freed in OnDestroy. When
// the client size changes they are reallocated and filled with white; an unchanged size keeps
// them, so successive paints add up. A 200 by 100 client area holds 20000 pixels, and negative
// sizes count as 0.
AFX_BITMAP* surfaceOf(AFX_WNDSTATE* s) {
    CRect rc = s->ClientRect();
    int cx = std::max(0, (int)rc.Width()), cy = std::max(0, (int)rc.Height());
    auto* b = static_cast<AFX_BITMAP*>(s->pFace);
    if (b == nullptr) {
        b = new AFX_BITMAP;
        b->nID = 0;
        b->cx = b->cy = 0;
        s->pFace = b;
    }
    if (b->cx != cx || b->cy != cy) {
        b->cx = cx;
        b->cy = cy;
        b->pixels.assign((size_t)cx * (size_t)cy, RGB(255, 255, 255));
    }
    return b;
}

// Windows that draw something of their own: registered classes, and any
// window whose object handles painting. Controls and plain dialogs have no
// surface here; they are only marked valid.
BOOL paintsItself(AFX_WNDSTATE* s) {
    if (s->kind == AFX_KIND_WINDOW) return TRUE;
    // A message-map entry for either WM_PAINT or WM_ERASEBKGND is enough.
    return s->pWnd && (s->pWnd->FindMessageEntry(WM_PAINT, 0, 0) || s->pWnd->FindMessageEntry(WM_ERASEBKGND, 0, 0));
}

// Paints every visible invalid window in the tree, parents before children; a hidden invalid
// window keeps its invalid state, while its children are still visited.
void paintInvalid(AFX_WNDSTATE* s) {
    // Checked again after painting because a paint handler can destroy the window.
    if (!IsWindow(s)) return;
    if (s->bInvalid && s->IsVisible()) {
        if (paintsItself(s)) {
            CBitmapFace face(surfaceOf(s));
            AfxPaintWindow(s, &face);
        } else {
            s->bInvalid = s->bEraseNeeded = FALSE;
            s->rcInvalid.SetRectEmpty();
        }
    }
    if (!IsWindow(s)) return;
    // A copy, so a paint that creates or destroys child windows does not disturb the loop.
    std::vector<AFX_WNDSTATE*> kids = s->children;
    for (AFX_WNDSTATE* c : kids) paintInvalid(c);
}

// The backend behind the tests: nothing is shown, and every call runs to completion at once.
class CHeadlessBackend : public CUiBackend {
public:
    LPCSTR GetName() const override { return "headless"; }
    CSize GetScreenSize() override { return data().screen; }
    CSize GetDialogBaseUnits(LPCSTR, int nPointSize) override {
        // Scaled from 6 by 13 at 8 points, so 16 points gives 12 by 26; both stay at least 1 for
        // tiny or zero sizes.
        return CSize(std::max(1, MulDiv(6, nPointSize, 8)), std::max(1, MulDiv(13, nPointSize, 8)));
    }
    CRect GetFrameInsets(DWORD dwStyle, DWORD dwExStyle) override {
        CRect r;
        // WS_CAPTION includes the border and dialog-frame bits, so it is tested first, by
        // equality; it adds 18 pixels of caption above a 3-pixel frame.
        if ((dwStyle & WS_CAPTION) == WS_CAPTION) r = CRect(3, 3 + 18, 3, 3);
        else if (dwStyle & (WS_DLGFRAME | WS_THICKFRAME | DS_MODALFRAME)) r = CRect(3, 3, 3, 3);
        else if (dwStyle & WS_BORDER) r = CRect(1, 1, 1, 1);
        if (dwExStyle & WS_EX_CLIENTEDGE) r.InflateRect(2, 2, 2, 2);
        return r;
    }
    // The same height as the dialog base unit, so list items match dialog text lines.
    int GetItemHeight(LPCSTR, int nPointSize) override { return std::max(1, MulDiv(13, nPointSize, 8)); }

    void OnCreate(HWND) override {}
    void OnDestroy(HWND hWnd) override {
        AFX_WNDSTATE* s = AfxWndState(hWnd);
        // Frees the surface surfaceOf made; without this it would outlive the window.
        delete static_cast<AFX_BITMAP*>(s->pFace);
        s->pFace = nullptr;
    }
    void OnChange(HWND, UINT) override {}
    void OnInvalidate(HWND, BOOL) override {}
    // Paints just this window, whether visible or not, and leaves its children for PumpMessages.
    void UpdateWindow(HWND hWnd) override {
        AFX_WNDSTATE* s = AfxWndState(hWnd);
        if (!IsWindow(hWnd) || !s->bInvalid) return;
        if (!paintsItself(s)) {
            s->bInvalid = s->bEraseNeeded = FALSE;
            s->rcInvalid.SetRectEmpty();
            return;
        }
        CBitmapFace face(surfaceOf(s));
        AfxPaintWindow(hWnd, &face);
    }
    // Each call wraps the same pixels in a new face; ReleaseClientFace deletes the face but not
    // the pixels.
    CDCFace* GetClientFace(HWND hWnd) override { return new CBitmapFace(surfaceOf(AfxWndState(hWnd))); }
    void ReleaseClientFace(HWND, CDCFace* pFace) override { delete pFace; }

    // No real loop runs: the dialog is recorded, posted messages are pumped (these may end it),
    // and otherwise a script must close it. The record's index is taken first because nested
    // modals push their own records.
    void RunModalLoop(HWND hDlg) override {
        HeadlessData& d = data();
        CDialog* pDlg = dynamic_cast<CDialog*>(CWnd::FromHandlePermanent(hDlg));
        size_t index = d.modals.size();
        d.modals.push_back(uitest::ModalRecord{pDlg ? pDlg->m_nIDTemplate : 0u, CString(className(pDlg).c_str()),
                                               AfxWndState(hDlg)->text, -1});
        PumpMessages();
        // A dialog ended during initialisation, or a posted quit, needs no script.
        if (IsWindow(hDlg) && !AfxWndState(hDlg)->bModalEnded && !AfxIsQuitPosted()) {
            uitest::ModalScript script;
            if (!d.onceScripts.empty()) {
                script = d.onceScripts.front();
                d.onceScripts.pop_front();
            } else if (pDlg && d.scriptsById.count(pDlg->m_nIDTemplate)) {
                script = d.scriptsById[pDlg->m_nIDTemplate];
            } else if (pDlg && d.scriptsByClass.count(className(pDlg))) {
                script = d.scriptsByClass[className(pDlg)];
            } else if (pDlg && d.scriptsByClass.count(pDlg->GetRuntimeClass()->m_lpszClassName)) {
                script = d.scriptsByClass[pDlg->GetRuntimeClass()->m_lpszClassName];
            }
            if (!script) fail(describe(hDlg) + " went modal with no script to end it");
            // Taken before the script runs, since the script may destroy the dialog and its
            // caption with it.
            CString what = describe(hDlg);
            script(pDlg);
            PumpMessages();
            if (IsWindow(hDlg) && !AfxWndState(hDlg)->bModalEnded && !AfxIsQuitPosted())
                fail(what + ": its script returned with the dialog still open");
        }
        // The bounds check keeps the write inside the vector if a script reset the records.
        if (pDlg && index < d.modals.size()) d.modals[index].nResult = pDlg->m_nModalResult;
    }
    void EndModalLoop(HWND) override {}

    // Runs posted messages, then polls the watched descriptors without waiting, runs the callbacks
    // of those that are ready, runs what those callbacks posted, and finally paints whatever is
    // invalid.
    void PumpMessages() override {
        AfxDispatchPostedMessages();
        HeadlessData& d = data();
        if (!d.watches.empty()) {
            std::vector<pollfd> fds;
            // IDs are looked up again before each call, so a callback that unwatches another
            // descriptor makes that one be skipped.
            std::vector<UINT_PTR> ids;
            for (auto& [id, w] : d.watches) {
                fds.push_back(pollfd{w.fd, POLLIN, 0});
                ids.push_back(id);
            }
            if (poll(fds.data(), fds.size(), 0) > 0) {
                for (size_t i = 0; i < fds.size(); ++i) {
                    if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
                    auto it = d.watches.find(ids[i]);
                    if (it == d.watches.end()) continue;
                    // Copied before the call, because the callback may erase its own watch and
                    // destroy the stored function while it runs.
                    std::function<void()> fn = it->second.fn;
                    fn();
                }
            }
            AfxDispatchPostedMessages();
        }
        std::vector<AFX_WNDSTATE*> tops = AfxTopLevelWindows();
        for (AFX_WNDSTATE* t : tops) paintInvalid(t);
    }
    // One pump must post the quit; otherwise the test fails rather than waiting for ever.
    int RunMessageLoop() override {
        PumpMessages();
        if (!AfxIsQuitPosted()) fail("the application's message loop started with nothing to end it");
        return AfxGetQuitCode();
    }
    void Wake() override {}

    // The answer comes from the handler, then the queue, then the box's default button.
    int MessageBox(HWND hWndOwner, LPCSTR lpszText, LPCSTR lpszCaption, UINT nType) override {
        HeadlessData& d = data();
        uitest::MessageBoxRecord rec{hWndOwner, lpszText ? lpszText : "", lpszCaption ? lpszCaption : "", nType, 0};
        int answer;
        if (d.boxHandler) {
            answer = d.boxHandler(rec);
        } else if (!d.boxAnswers.empty()) {
            answer = d.boxAnswers.front();
            d.boxAnswers.pop_front();
        } else {
            answer = AfxMessageBoxDefaultButton(nType);
        }
        // A key or the close box answers as on the desktop: Enter the
        // default button, Escape and the close box only where the box has a
        // way out (Cancel, a lone OK).
        if (answer == kAnswerEnter) {
            answer = AfxMessageBoxDefaultButton(nType);
        } else if (answer == kAnswerEscape || answer == kAnswerClose) {
            answer = AfxMessageBoxCancelAnswer(nType);
            if (answer == 0)
                fail("\"" + rec.text + "\": Escape and the close box do nothing on a box without Cancel; it stays open");
        }
        const std::vector<int> buttons = AfxMessageBoxButtons(nType);
        // Checked after key answers are mapped, so a queued IDYES on an OK box fails here.
        if (std::find(buttons.begin(), buttons.end(), answer) == buttons.end()) {
            CString what;
            what.Format("\"%s\": answered %d, which is not one of the box's buttons", (LPCSTR)rec.text, answer);
            fail(what);
        }
        // Only validated answers are recorded.
        rec.nAnswer = answer;
        d.boxes.push_back(rec);
        return answer;
    }
    // Takes one queued answer; with none queued the chooser is cancelled. nReplaceAnswer is
    // cleared first so an earlier chooser's answer never carries over, and the path is set only on
    // OK.
    BOOL FileDialog(AFX_FILEDIALOG_PARAMS& params) override {
        HeadlessData& d = data();
        BOOL ok = FALSE;
        d.nReplaceAnswer = 0;
        if (!d.fileAnswers.empty()) {
            auto a = d.fileAnswers.front();
            d.fileAnswers.pop_front();
            ok = a.bOk;
            if (ok) {
                params.strPathName = a.path;
                d.nReplaceAnswer = a.nReplace;
            }
        }
        d.files.push_back(uitest::FileDialogRecord{params, ok});
        return ok;
    }
    // The chooser's answer answers the question too, unless it leaves it to
    // the message boxes' script; either way the box is recorded.
    int AskReplace(const AFX_FILEDIALOG_PARAMS& params, LPCSTR lpszFileName) override {
        HeadlessData& d = data();
        const int answer = d.nReplaceAnswer;
        // Cleared so the chooser's answer serves one question only; 0 leaves it to the base class.
        d.nReplaceAnswer = 0;
        if (answer == 0) return CUiBackend::AskReplace(params, lpszFileName);
        d.boxes.push_back(uitest::MessageBoxRecord{params.hWndOwner, AfxReplaceQuestion(lpszFileName),
                                                   AFX_REPLACE_CAPTION, AFX_REPLACE_TYPE, answer});
        return answer;
    }

    // Only recorded, for WaitCursorShown.
    void SetWaitCursor(BOOL bWait) override { data().bWaitCursor = bWait; }
    UINT_PTR WatchFd(int fd, std::function<void()> fnReadable) override {
        UINT_PTR id = data().nextWatch++;
        data().watches[id] = Watch{fd, std::move(fnReadable)};
        return id;
    }
    void UnwatchFd(UINT_PTR nWatch) override { data().watches.erase(nWatch); }
};

// Fails instead of returning null, so callers can use the result directly.
CWnd* itemOf(CWnd* pParent, int nID) {
    if (pParent == nullptr || !IsWindow(pParent->m_hWnd)) fail("no window to look for a control in");
    CWnd* p = pParent->GetDlgItem(nID);
    if (p == nullptr) {
        CString s;
        s.Format("no control %d in \"%s\"", nID, (LPCSTR)pParent->GetState()->text);
        fail(s);
    }
    return p;
}

[[noreturn]] void refused(LPCSTR action, int nID) {
    CString s;
    s.Format("%s on control %d: the user cannot do that now (hidden, disabled, read-only or no such item)", action, nID);
    fail(s);
}
}  // namespace

CUiBackend* AfxGetHeadlessBackend() {
    static auto* backend = new CHeadlessBackend;  // lives as long as the process
    return backend;
}

namespace uitest {

// The backend is installed before windows are destroyed, so its OnDestroy frees their surfaces.
// Destruction goes from the last top-level window, and the data is reset afterwards so nothing
// recorded during teardown reaches the new test.
void Install() {
    AfxSetUiBackend(AfxGetHeadlessBackend());
    // Windows an earlier test left behind go first.
    while (!AfxTopLevelWindows().empty()) AfxDestroyWindowRecord(AfxTopLevelWindows().back());
    AfxResetMessageQueue();
    HeadlessData& d = data();
    d = HeadlessData();
}

void SetScreenSize(int cx, int cy) { data().screen = CSize(cx, cy); }

// A later script for the same ID or class replaces the earlier one.
void OnModal(UINT nIDTemplate, ModalScript script) { data().scriptsById[nIDTemplate] = std::move(script); }
void OnModal(LPCSTR lpszClassName, ModalScript script) { data().scriptsByClass[lpszClassName] = std::move(script); }
void OnceModal(ModalScript script) { data().onceScripts.push_back(std::move(script)); }
const std::vector<ModalRecord>& ModalDialogs() { return data().modals; }

void AnswerMessageBox(int nAnswer) { data().boxAnswers.push_back(nAnswer); }
// Only Enter and Escape are accepted; any other key fails at once.
void AnswerMessageBoxWithKey(UINT nVirtKey) {
    if (nVirtKey == VK_RETURN) data().boxAnswers.push_back(kAnswerEnter);
    else if (nVirtKey == VK_ESCAPE) data().boxAnswers.push_back(kAnswerEscape);
    else fail("a message box takes Enter or Escape");
}
void CloseMessageBox() { data().boxAnswers.push_back(kAnswerClose); }
void SetMessageBoxHandler(std::function<int(const MessageBoxRecord&)> handler) { data().boxHandler = std::move(handler); }
const std::vector<MessageBoxRecord>& MessageBoxes() { return data().boxes; }

// Fails at queuing time on a replace answer other than IDYES, IDNO or 0.
void AnswerFileDialog(LPCSTR lpszPathName, int nReplace) {
    if (nReplace != IDYES && nReplace != IDNO && nReplace != 0) {
        CString what;
        what.Format("a replace question answered %d, which is neither IDYES nor IDNO", nReplace);
        fail(what);
    }
    data().fileAnswers.push_back({TRUE, lpszPathName, nReplace});
}
void CancelFileDialog() { data().fileAnswers.push_back({FALSE, CString(), 0}); }
const std::vector<FileDialogRecord>& FileDialogs() { return data().files; }

HWND Item(CWnd* pParent, int nID) { return itemOf(pParent, nID)->m_hWnd; }

// Goes through the same path as user input, so a hidden, disabled or read-only control refuses and
// the test fails.
void SetText(CWnd* pParent, int nID, LPCSTR lpszText) {
    if (!AfxUserSetText(Item(pParent, nID), lpszText)) refused("typing", nID);
}

CString GetText(CWnd* pParent, int nID) {
    CString s;
    itemOf(pParent, nID)->GetWindowText(s);
    return s;
}

void Click(CWnd* pParent, int nID) {
    if (!AfxUserClick(Item(pParent, nID))) refused("a click", nID);
}

void Select(CWnd* pParent, int nID, int nIndex) {
    if (!AfxUserSelect(Item(pParent, nID), nIndex)) refused("selecting", nID);
}

void SelectItems(CWnd* pParent, int nID, const std::vector<int>& indexes) {
    if (!AfxUserSetSelection(Item(pParent, nID), indexes)) refused("selecting", nID);
}

void DoubleClick(CWnd* pParent, int nID, int nIndex) {
    if (!AfxUserDoubleClick(Item(pParent, nID), nIndex)) refused("a double click", nID);
}

void SelectTreeItem(CWnd* pParent, int nID, HTREEITEM hItem) {
    if (!AfxUserSelectTreeItem(Item(pParent, nID), hItem)) refused("selecting a tree item", nID);
}

void Scroll(CWnd* pParent, int nID, int nCode, int nPos) {
    if (!AfxUserScroll(Item(pParent, nID), nCode, nPos)) refused("scrolling", nID);
}

void SetFocus(CWnd* pParent, int nID) {
    if (!AfxUserSetFocus(Item(pParent, nID))) refused("focusing", nID);
}

void PressKey(CWnd* pDialog, UINT nVirtKey) {
    if (pDialog == nullptr || !AfxUserKey(pDialog->m_hWnd, nVirtKey)) fail("the dialog cannot take that key now");
}

void Close(CWnd* pWnd) {
    if (pWnd == nullptr || !AfxUserClose(pWnd->m_hWnd)) fail("the window cannot be closed now");
}

void SysCommand(CWnd* pWnd, UINT nID) {
    if (pWnd == nullptr || !AfxUserSysCommand(pWnd->m_hWnd, nID)) fail("the system menu has no such item now");
}

void Pump() { AfxGetHeadlessBackend()->PumpMessages(); }

// May create or resize the surface; the pointer stays valid only until the window is resized or
// destroyed.
const AFX_BITMAP* Surface(HWND hWnd) {
    if (!IsWindow(hWnd)) return nullptr;
    return surfaceOf(AfxWndState(hWnd));
}

COLORREF Pixel(HWND hWnd, int x, int y) {
    const AFX_BITMAP* b = Surface(hWnd);
    if (b == nullptr || x < 0 || y < 0 || x >= b->cx || y >= b->cy) fail("pixel outside the window's surface");
    // Row-major: in a 200-pixel-wide surface, (3, 2) is element 403.
    return b->pixels[(size_t)y * (size_t)b->cx + (size_t)x];
}

// 0 for a handle that is no longer a window.
int PaintCount(HWND hWnd) { return IsWindow(hWnd) ? AfxWndState(hWnd)->nPaintCount : 0; }

BOOL WaitCursorShown() { return data().bWaitCursor; }

}  // namespace uitest

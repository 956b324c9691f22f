// The compiled resource table: every dialog the program opens, with its
// controls as the dialogs' code expects them (id, kind, text, place, style),
// the strings it loads and the bitmaps of the mapping tree.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>

#include "rcsymbols.h"
#include "res/res.h"
#include "ui/resource.h"

namespace {

// "WS_VISIBLE|ES_READONLY" -> bits, with the Win32 values the compiler uses.
DWORD Bits(const std::string& names) {
    // Splits on '|' and ORs each symbol's value together; empty pieces are skipped, so "" gives 0
    // and any check against it passes. With the values pinned below, "WS_VISIBLE|ES_READONLY"
    // gives 0x10000000 | 0x800 = 0x10000800.
    DWORD bits = 0;
    std::istringstream in(names);
    std::string name;
    while (std::getline(in, name, '|')) {
        if (name.empty()) continue;
        int64_t v = 0;
        // On an unknown name the failure is recorded, v stays 0, and the loop goes on, so that
        // name adds no bits.
        if (!RcLookupSymbol(name, v)) ADD_FAILURE() << "unknown style name " << name;
        bits |= static_cast<DWORD>(v);
    }
    return bits;
}

// Linear search that returns the first dialog with this id, or nullptr; callers ASSERT on the
// result before using it.
const AFX_DLGTEMPLATE* Dialog(UINT id) {
    for (const AFX_DLGTEMPLATE& d : ProgramResources().dialogs)
        if (d.nID == id) return &d;
    return nullptr;
}

// Pins the symbol values Bits depends on, so every other style check in this file compares against
// these numbers.
TEST(ResourceSymbols, StyleValuesAreTheWin32Ones) {
    const std::pair<const char*, DWORD> cases[] = {
        {"WS_POPUP", 0x80000000}, {"WS_CHILD", 0x40000000}, {"WS_VISIBLE", 0x10000000},
        {"WS_CAPTION", 0x00C00000}, {"WS_SYSMENU", 0x00080000}, {"WS_TABSTOP", 0x00010000},
        {"DS_MODALFRAME", 0x80}, {"DS_SETFONT", 0x40}, {"BS_DEFPUSHBUTTON", 1},
        {"BS_AUTORADIOBUTTON", 9}, {"ES_READONLY", 0x800}, {"LBS_MULTIPLESEL", 8},
        {"LBS_NOINTEGRALHEIGHT", 0x100}, {"CBS_DROPDOWN", 2}, {"SS_SUNKEN", 0x1000},
        {"WS_EX_STATICEDGE", 0x20000},
    };
    for (const auto& [name, value] : cases) EXPECT_EQ(Bits(name), value) << name;
}

// ---------------------------------------------------------------------------
// Dialog frames

struct DialogCase {
    UINT id;
    const char* caption;
    // Expected place and size, compared exactly with the template's values.
    int x, y, cx, cy;
    const char* has;     // style bits the frame must have
    const char* hasNot;  // and must not have
};

// One entry per compiled dialog; the size check at the start of the test ties the two together, so
// a dialog added to the resources needs an entry here. An empty hasNot gives 0 and checks nothing.
const DialogCase kDialogs[] = {
    {100, "About", 0, 0, 217, 55, "WS_POPUP|WS_CAPTION|DS_MODALFRAME|WS_SYSMENU", "WS_VISIBLE"},
    {104, "Connect Database", 60, 70, 179, 125, "WS_POPUP|WS_VISIBLE|WS_CAPTION|DS_MODALFRAME", ""},
    {110, "Lookup Table", 50, 60, 223, 243, "WS_POPUP|WS_CAPTION|DS_MODALFRAME", ""},
    {111, "Enter LAS Header information", 0, 0, 114, 61, "WS_POPUP|WS_CAPTION|DS_MODALFRAME", ""},
    {112, "LAS Import", 0, 0, 432, 266, "WS_POPUP|WS_CAPTION|WS_SYSMENU|DS_MODALFRAME", ""},
    {113, "Progress", 0, 0, 367, 95, "WS_POPUP|WS_CAPTION|WS_SYSMENU|DS_MODALFRAME", "WS_VISIBLE"},
    {114, "Laryer / Curve Mapping", 0, 0, 382, 154, "WS_POPUP|WS_CAPTION|WS_SYSMENU|DS_MODALFRAME", ""},
    {115, "Choose Log", 0, 0, 242, 66, "WS_POPUP|WS_CAPTION|WS_SYSMENU|DS_MODALFRAME", ""},
    {117, "Select Curve", 0, 0, 186, 206, "WS_POPUP|WS_CAPTION|WS_SYSMENU|DS_MODALFRAME", ""},
    {6002, "Vexo", 0, 0, 435, 310, "WS_POPUP|WS_CAPTION|WS_SYSMENU|DS_MODALFRAME", ""},
    {10400, "Job in progress...", 0, 0, 289, 77, "WS_POPUP|WS_VISIBLE|WS_CAPTION|DS_MODALFRAME", "WS_SYSMENU"},
    {10430, "Select Log to import into", 0, 0, 229, 236, "WS_POPUP|WS_CAPTION|WS_SYSMENU|DS_MODALFRAME", ""},
};

TEST(ResourceDialogs, FramesAreAsDesigned) {
    EXPECT_EQ(ProgramResources().dialogs.size(), std::size(kDialogs));
    for (const DialogCase& c : kDialogs) {
        // Adds the dialog id to every failure reported inside this iteration.
        SCOPED_TRACE(c.id);
        const AFX_DLGTEMPLATE* d = Dialog(c.id);
        // ASSERT returns from the whole test, so a missing dialog also stops the checks of every
        // later entry.
        ASSERT_NE(d, nullptr);
        EXPECT_STREQ(d->strCaption, c.caption);
        EXPECT_EQ(d->x, c.x);
        EXPECT_EQ(d->y, c.y);
        EXPECT_EQ(d->cx, c.cx);
        EXPECT_EQ(d->cy, c.cy);
        EXPECT_STREQ(d->strFontName, "MS Sans Serif");
        EXPECT_EQ(d->nFontSize, 8);
        // Masking with the wanted bits and comparing against them requires every named bit, while
        // other bits may also be set.
        EXPECT_EQ(d->dwStyle & Bits(c.has), Bits(c.has));
        EXPECT_EQ(d->dwStyle & Bits(c.hasNot), 0u);
        // Required on every dialog, since each one carries the 8-point font checked just above.
        EXPECT_TRUE(d->dwStyle & Bits("DS_SETFONT"));
    }
}

TEST(ResourceDialogs, ControlIdsAreUniqueAndControlsAreChildrenInsideTheDialog) {
    // Runs over every compiled dialog, not only those in kDialogs, so these rules also bind any
    // dialog added later.
    for (const AFX_DLGTEMPLATE& d : ProgramResources().dialogs) {
        SCOPED_TRACE(d.nID);
        std::set<UINT> ids;
        for (const AFX_DLGITEM& it : d.items) {
            // Controls without an id carry (UINT)-1 and may repeat, so only real ids enter the
            // set; insert's second member is false for a repeated id.
            if (it.nID != (UINT)-1) {
                EXPECT_TRUE(ids.insert(it.nID).second) << "id " << it.nID;
            }
            EXPECT_TRUE(it.dwStyle & Bits("WS_CHILD")) << it.nID;
            // A control with the popup bit would be a top-level window rather than a child of the
            // dialog.
            EXPECT_FALSE(it.dwStyle & Bits("WS_POPUP")) << it.nID;
            // Everything lies within the client area, except the combo boxes,
            // whose template height is that of their drop-down list.
            EXPECT_GE(it.x, 0) << it.nID;
            EXPECT_GE(it.y, 0) << it.nID;
            EXPECT_LE(it.x + it.cx, d.cx) << it.nID;
            // Only the bottom edge is waived for combo boxes; for example, in dialog 6002, 310
            // high, the Exit button at y 295 with height 14 ends at 309 and passes.
            if (it.strClass != CString("COMBOBOX")) {
                EXPECT_LE(it.y + it.cy, d.cy) << it.nID;
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Controls

struct Kind {
    // Key matched against ControlCase::kind.
    const char* name;
    // Expected class string, compared exactly with the template's.
    const char* cls;
    DWORD typeMask;  // the part of the style that says what kind of control it is
    // Value that style & typeMask must equal; a zero mask lets any style pass, so the edit, list,
    // progress and tree kinds check only the class. For example, "radio" needs style & 0xF == 0x9,
    // the BS_AUTORADIOBUTTON value pinned above.
    DWORD type;
};

// Looked up by name in ControlsAreAsDesigned, which keeps the last match, so names must stay
// distinct.
const Kind kKinds[] = {
    {"push", "BUTTON", 0xF, 0x0},       {"defpush", "BUTTON", 0xF, 0x1},
    {"check", "BUTTON", 0xF, 0x3},      {"radio", "BUTTON", 0xF, 0x9},
    {"group", "BUTTON", 0xF, 0x7},      {"text", "STATIC", 0x1F, 0x0},
    {"rtext", "STATIC", 0x1F, 0x2},     {"ctext", "STATIC", 0x1F, 0x1},
    {"icon", "STATIC", 0x1F, 0x3},      {"edit", "EDIT", 0x0, 0x0},
    {"list", "LISTBOX", 0x0, 0x0},      {"simplecombo", "COMBOBOX", 0x3, 0x1},
    {"dropcombo", "COMBOBOX", 0x3, 0x2}, {"vscroll", "SCROLLBAR", 0x1, 0x1},
    {"progress", "msctls_progress32", 0x0, 0x0}, {"tree", "SysTreeView32", 0x0, 0x0},
};

struct ControlCase {
    UINT dlg;
    // Signed so that -1 can be written; FindControl casts it to UINT, which matches the (UINT)-1
    // of unnamed controls.
    int id;
    const char* kind;
    const char* text;  // for id -1 also what identifies the control
    int x, y, cx, cy;
    // Whether WS_VISIBLE must be set (true) or clear (false).
    bool visible;
    // The "" defaults make Bits return 0, so an entry may leave out either list.
    const char* has = "";
    const char* hasNot = "";
};

// Cases are grouped by dialog but found by id and text, so their order here does not matter; the
// template order is checked separately for dialog 6002. No check requires every control of a
// dialog to have an entry.
const ControlCase kControls[] = {
    // About
    {100, -1, "icon", "#128", 11, 17, 20, 20, true},
    {100, 10542, "text", "Veltrano Selvane", 40, 10, 119, 24, true},
    {100, 1, "defpush", "OK", 160, 7, 50, 14, true},
    // Connect Database
    {104, -1, "text", "Databases:", 4, 4, 47, 9, true},
    {104, 1007, "list", "", 4, 16, 172, 43, true, "LBS_SORT|LBS_NOTIFY|LBS_NOINTEGRALHEIGHT"},
    {104, -1, "rtext", "User ID:", 4, 68, 32, 9, true},
    {104, 1010, "edit", "", 40, 64, 64, 13, true, "ES_AUTOHSCROLL", "ES_PASSWORD"},
    {104, -1, "rtext", "Password:", 0, 84, 36, 8, true},
    {104, 1011, "edit", "", 40, 80, 64, 12, true, "ES_PASSWORD|ES_AUTOHSCROLL"},
    {104, 1000, "defpush", "Connect", 120, 64, 50, 14, true},
    {104, 2, "push", "Cancel", 120, 80, 50, 14, true},
    {104, 10502, "check", "Quick Dictionary Load", 5, 100, 85, 10, true},
    {104, 10503, "check", "Backup Database", 5, 112, 85, 10, false},
    {104, 3, "push", "Change Password...", 96, 107, 74, 14, false},
    // Lookup Table
    {110, 1041, "text", "", 8, 8, 152, 8, true},
    {110, 1027, "simplecombo", "", 4, 20, 156, 216, true, "CBS_AUTOHSCROLL"},
    {110, 1031, "vscroll", "", 160, 32, 10, 64, true},
    {110, 5000, "push", "Query", 172, 20, 50, 14, true},
    {110, 1, "defpush", "Select", 172, 36, 50, 14, true},
    {110, 5001, "push", "Clear Field", 172, 56, 50, 14, true},
    {110, 2, "push", "Cancel", 172, 72, 50, 14, true},
    // Null value
    {111, 1, "defpush", "OK", 5, 40, 50, 14, true},
    {111, 2, "push", "Cancel", 58, 40, 50, 14, true},
    {111, -1, "group", "Well block", 5, 5, 104, 35, true},
    {111, 1046, "edit", "", 49, 16, 53, 12, true},
    {111, -1, "text", "Null Value:", 11, 21, 36, 7, true},
    // LAS Import
    {112, 1, "defpush", "OK", 370, 231, 60, 14, false},
    {112, 2, "push", "Exit", 370, 247, 60, 14, true},
    {112, -1, "group", "From LAS File", 5, 5, 180, 40, true},
    {112, 5037, "push", "Choose File:", 8, 23, 52, 14, true},
    {112, 5038, "edit", "", 64, 24, 116, 12, true, "ES_READONLY", "ES_AUTOHSCROLL"},
    {112, -1, "text", "LAS File Description", 10, 50, 85, 8, true},
    {112, 1027, "edit", "", 10, 60, 176, 135, true, "ES_MULTILINE|ES_READONLY|ES_WANTRETURN"},
    {112, 1047, "text", "LAS Curves List", 250, 13, 57, 8, true},
    {112, 5040, "push", "All", 365, 8, 28, 14, true},
    {112, 5042, "push", "None", 394, 8, 28, 14, true},
    {112, 1026, "list", "", 195, 25, 230, 70, true,
     "LBS_MULTIPLESEL|LBS_USETABSTOPS|LBS_NOTIFY|LBS_NOINTEGRALHEIGHT", "LBS_SORT"},
    {112, -1, "group", "Import Curve Mapping", 195, 100, 235, 95, true},
    {112, 1042, "list", "", 200, 115, 220, 25, true, "LBS_SORT|LBS_NOTIFY|LBS_NOINTEGRALHEIGHT"},
    {112, 1043, "edit", "", 200, 152, 65, 14, true},
    {112, -1, "text", "is mapped to ", 274, 154, 45, 8, true},
    {112, 1045, "dropcombo", "", 325, 151, 95, 76, true, "CBS_SORT"},
    {112, 1046, "push", "Update", 370, 175, 50, 14, true},
    {112, 1031, "check", "Import Entire Interval", 247, 196, 83, 11, true},
    {112, 1032, "check", "Replace Curve(s)", 340, 197, 83, 11, true},
    {112, -1, "text", "From", 250, 213, 25, 8, true},
    {112, -1, "text", "To", 300, 213, 25, 8, true},
    {112, 1029, "edit", "", 247, 223, 45, 12, true},
    {112, 1030, "edit", "", 297, 223, 45, 12, true},
    {112, 1028, "push", "Import LAS", 265, 242, 60, 14, true},
    {112, 1025, "push", "Goto LAS Export", 370, 215, 60, 14, true},
    {112, -1, "group", "To Well", 5, 204, 235, 55, true},
    {112, 1048, "defpush", "Choose Log:", 5, 219, 52, 14, true},
    {112, 1049, "edit", "", 60, 220, 171, 12, true, "ES_READONLY"},
    {112, -1, "text", "Storage Unit:", 140, 239, 44, 8, true},
    {112, 5036, "edit", "", 189, 237, 40, 12, true, "", "ES_READONLY"},
    {112, 1033, "push", "Layer Mapping", 60, 236, 55, 15, true},
    // Import progress
    {113, 1, "defpush", "OK", 50, 80, 50, 14, false},
    {113, 2, "push", "Cancel", 0, 80, 50, 14, false},
    {113, 1032, "progress", "", 11, 35, 345, 15, true, "PBS_SMOOTH|WS_BORDER"},
    {113, 1033, "text", "", 11, 10, 345, 11, true, "SS_SUNKEN"},
    {113, 1034, "text", "", 163, 50, 40, 10, true},
    {113, 1035, "text", "", 11, 22, 64, 11, true},
    {113, 1036, "text", "", 81, 22, 64, 11, true},
    {113, 1037, "text", "", 151, 22, 64, 11, true},
    {113, 1038, "text", "", 221, 22, 64, 11, true},
    {113, 1039, "text", "", 291, 22, 64, 11, true},
    // Layer / curve mapping
    {114, 1, "defpush", "OK", 195, 85, 50, 14, false},
    {114, 2, "push", "Exit", 330, 135, 50, 14, true},
    {114, 1034, "list", "", 220, 100, 18, 15, false,
     "LBS_NOTIFY|LBS_USETABSTOPS|LBS_NOINTEGRALHEIGHT|WS_VSCROLL|WS_HSCROLL|WS_BORDER"},
    {114, 1037, "tree", "", 5, 5, 185, 145, true, "WS_BORDER|WS_TABSTOP"},
    {114, -1, "rtext", "Curve ID:", 200, 15, 35, 12, true},
    {114, 1038, "edit", "", 240, 15, 130, 12, true, "ES_READONLY|ES_AUTOHSCROLL", "WS_BORDER"},
    {114, 1039, "push", "Set Curve", 205, 30, 50, 14, true},
    {114, -1, "group", "Change Mapped Curve", 195, 0, 185, 50, true},
    // Choose Log
    {115, 1, "defpush", "Select", 5, 50, 50, 14, true},
    {115, 2, "push", "Cancel", 185, 50, 50, 14, true},
    {115, 1035, "list", "", 5, 5, 230, 45, true,
     "LBS_SORT|LBS_NOTIFY|LBS_NOINTEGRALHEIGHT|WS_VSCROLL|WS_HSCROLL|WS_BORDER"},
    // Select Curve
    {117, 1, "defpush", "Select", 5, 188, 50, 14, true},
    {117, 2, "push", "Cancel", 129, 188, 50, 14, true},
    {117, 1040, "list", "", 5, 16, 175, 170, true,
     "LBS_SORT|LBS_NOTIFY|LBS_NOINTEGRALHEIGHT|WS_VSCROLL|WS_BORDER"},
    {117, 1041, "text", "Static", 5, 5, 175, 10, true},
    // Export
    {6002, 5033, "defpush", "Choose Well:", 8, 15, 52, 14, true},
    {6002, 1051, "radio", "Extrapolate", 230, 258, 50, 10, true, "WS_GROUP"},
    {6002, 1053, "radio", "Curve Depths", 360, 258, 59, 10, true, "", "WS_GROUP"},
    {6002, 5040, "push", "All", 365, 5, 28, 14, true},
    {6002, 5042, "push", "None", 395, 5, 28, 14, true},
    {6002, 5037, "push", "Choose File:", 8, 176, 52, 14, true},
    {6002, 5039, "check", "All", 166, 217, 20, 10, true},
    {6002, 5030, "edit", "", 10, 215, 40, 12, true, "", "ES_READONLY"},
    {6002, 1028, "edit", "", 65, 215, 40, 12, true, "", "ES_READONLY"},
    {6002, 5041, "push", "Set NULL Value...", 315, 212, 75, 14, true},
    {6002, 1046, "edit", "", 271, 214, 40, 12, true, "ES_READONLY|ES_AUTOHSCROLL"},
    {6002, 1023, "push", "Create File", 240, 175, 53, 14, true},
    {6002, 2, "push", "Exit", 390, 295, 40, 14, true},
    {6002, 5034, "edit", "", 64, 15, 171, 12, true, "ES_READONLY|ES_AUTOHSCROLL"},
    {6002, 5036, "edit", "", 195, 30, 40, 12, true},
    {6002, 5035, "edit", "", 8, 47, 227, 103, true, "ES_MULTILINE|ES_READONLY|ES_WANTRETURN"},
    {6002, 5038, "edit", "", 64, 177, 171, 12, true, "ES_READONLY|ES_AUTOHSCROLL"},
    {6002, 5026, "list", "", 249, 24, 176, 126, true,
     "LBS_NOTIFY|LBS_MULTIPLESEL|LBS_USETABSTOPS|LBS_NOINTEGRALHEIGHT", "LBS_SORT"},
    {6002, 5044, "check", "Reverse Direction", 10, 230, 72, 10, true},
    {6002, -1, "text", "Well Description", 8, 34, 56, 8, true},
    {6002, -1, "text", "Storage Unit:", 146, 34, 44, 8, true},
    {6002, -1, "group", "From Well", 5, 0, 425, 155, true},
    {6002, -1, "group", "To LAS File", 5, 160, 425, 35, true},
    {6002, 1047, "text", "Curves List", 250, 12, 57, 8, true},
    {6002, -1, "rtext", "Extract Interval:", 108, 217, 56, 8, true},
    {6002, -1, "text", "to", 55, 220, 10, 8, true},
    {6002, -1, "group", "Extract Options", 5, 200, 425, 95, true},
    {6002, -1, "text", "Null Value:", 231, 218, 36, 8, true},
    // Shown: the way from the export dialog to the import dialog.
    {6002, 5043, "push", "Goto LAS Import", 70, 30, 60, 14, true},
    {6002, -1, "text", "STEP Value:", 233, 277, 44, 8, true},
    {6002, 1050, "edit", "", 277, 273, 62, 12, true, "ES_AUTOHSCROLL"},
    {6002, -1, "group", "Include Depth Column", 5, 245, 215, 50, true},
    {6002, -1, "group", "STEP", 220, 245, 210, 50, true},
    {6002, 1054, "push", "Export All", 379, 175, 50, 14, false},
    {6002, 1055, "check", "LAS V2.0", 323, 177, 46, 10, true},
    {6002, 1056, "check", "TVD", 16, 255, 31, 10, true},
    {6002, 1057, "check", "SSL", 49, 255, 29, 10, true},
    // Export progress
    {10400, 1041, "ctext", "", 7, 6, 273, 8, true},
    {10400, 1000, "edit", "", 7, 26, 273, 13, true, "ES_READONLY"},
    {10400, 10603, "ctext", "", 5, 43, 273, 8, true},
    {10400, 2, "push", "Cancel", 119, 57, 50, 14, true},
    // Target log chooser
    {10430, 1027, "simplecombo", "", 4, 20, 156, 120, true, "CBS_AUTOHSCROLL"},
    {10430, 5000, "push", "Query", 172, 20, 50, 14, true},
    {10430, 1031, "vscroll", "", 160, 32, 10, 64, true},
    {10430, -1, "text", "Available Logs", 8, 146, 152, 8, true},
    {10430, 10576, "list", "", 4, 158, 156, 72, true, "LBS_SORT|LBS_NOTIFY"},
    {10430, 1, "defpush", "Open", 172, 158, 50, 14, true},
    {10430, 2, "push", "Cancel", 172, 174, 50, 14, true},
    {10430, 10578, "list", "", 172, 206, 50, 24, false},
};

// Returns the first item with the case's id; for id -1, which labels and group boxes share, the
// text must match too, so two unnamed controls with the same text in one dialog would both resolve
// to the first.
const AFX_DLGITEM* FindControl(const AFX_DLGTEMPLATE& d, const ControlCase& c) {
    for (const AFX_DLGITEM& it : d.items) {
        if (it.nID != static_cast<UINT>(c.id)) continue;
        if (c.id == -1 && it.strText != CString(c.text)) continue;
        return &it;
    }
    return nullptr;
}

TEST(ResourceDialogs, ControlsAreAsDesigned) {
    for (const ControlCase& c : kControls) {
        // Names the dialog, id and text in each failure, since many cases share ids such as 1, 2
        // or -1.
        SCOPED_TRACE(testing::Message() << "dialog " << c.dlg << " control " << c.id << " " << c.text);
        const AFX_DLGTEMPLATE* d = Dialog(c.dlg);
        ASSERT_NE(d, nullptr);
        const AFX_DLGITEM* it = FindControl(*d, c);
        // ASSERT ends the whole test, so one missing control leaves every later case unchecked.
        ASSERT_NE(it, nullptr);
        const Kind* kind = nullptr;
        for (const Kind& k : kKinds)
            if (std::string(k.name) == c.kind) kind = &k;
        // A kind name absent from kKinds ends the test here.
        ASSERT_NE(kind, nullptr) << c.kind;
        EXPECT_STREQ(it->strClass, kind->cls);
        // Compares only the type bits, so a button of another type fails here even though its
        // class is BUTTON.
        EXPECT_EQ(it->dwStyle & kind->typeMask, kind->type);
        EXPECT_STREQ(it->strText, c.text);
        EXPECT_EQ(it->x, c.x);
        EXPECT_EQ(it->y, c.y);
        EXPECT_EQ(it->cx, c.cx);
        EXPECT_EQ(it->cy, c.cy);
        // Compared as booleans, because only the presence of the single WS_VISIBLE bit matters.
        EXPECT_EQ((it->dwStyle & Bits("WS_VISIBLE")) != 0, c.visible);
        EXPECT_EQ(it->dwStyle & Bits(c.has), Bits(c.has));
        // Any one bit from hasNot makes this fail.
        EXPECT_EQ(it->dwStyle & Bits(c.hasNot), 0u);
    }
}

// The first 19 of the dialog's items must come in exactly this order; the remaining items are not
// checked for order but still count toward the fixed total.
TEST(ResourceDialogs, ExportDialogKeepsTheTemplateOrder) {
    // The tab order and the radio group follow the template order.
    const UINT order[] = {5033, 1051, 1053, 5040, 5042, 5037, 5039, 5030, 1028, 5041, 1046,
                          1023, 2,    5034, 5036, 5035, 5038, 5026, 5044};
    const AFX_DLGTEMPLATE* d = Dialog(6002);
    ASSERT_NE(d, nullptr);
    // Pins the item count, so adding or removing any control of dialog 6002 fails here even when
    // the listed ids keep their places.
    ASSERT_EQ(d->items.size(), 37u);
    for (size_t i = 0; i < std::size(order); ++i) EXPECT_EQ(d->items[i].nID, order[i]) << i;
}

// Tests exact equality rather than a mask, so the field must carry WS_EX_STATICEDGE and no other
// extended style; if there is no item 1038, the loop checks nothing, and ControlsAreAsDesigned is
// the test that requires it to exist.
TEST(ResourceDialogs, StaticEdgeOfTheCurveIdField) {
    const AFX_DLGTEMPLATE* d = Dialog(114);
    ASSERT_NE(d, nullptr);
    for (const AFX_DLGITEM& it : d->items)
        if (it.nID == 1038) {
            EXPECT_EQ(it.dwExStyle, Bits("WS_EX_STATICEDGE"));
        }
}

// Each static control whose type bits equal SS_ICON names an icon by number after a leading '#'.
TEST(ResourceDialogs, IconsNamedByControlsExist) {
    for (const AFX_DLGTEMPLATE& d : ProgramResources().dialogs)
        for (const AFX_DLGITEM& it : d.items)
            if (it.strClass == CString("STATIC") && (it.dwStyle & 0x1F) == Bits("SS_ICON")) {
                // substr(1) drops the '#' and stoul parses the rest: "#128" in the About dialog
                // gives 128, the id ProgramIcon expects. Text that is not '#' followed by digits
                // makes stoul throw, which fails the test.
                UINT id = static_cast<UINT>(std::stoul(std::string(it.strText).substr(1)));
                bool found = false;
                for (const AFX_BITMAP& icon : ProgramResources().icons) found |= icon.nID == id;
                EXPECT_TRUE(found) << "dialog " << d.nID << " names icon " << id;
            }
}

// ---------------------------------------------------------------------------
// Strings

TEST(ResourceStrings, TextsAreAsShown) {
    // Each id must map to exactly one string; count catches a second definition that a plain
    // lookup would hide, and found points at the last match.
    const std::pair<UINT, const char*> cases[] = {
        {2, "Veltrano Selvane"},
        {4, "About"},
        {57344, "Veltrano Selvane"},
        {1002, "DB: User ID or password missing."},
        {1003, "DB: Operation cancelled by user."},
        {1004, "DB: Invalid user ID or password or system error. Please try again."},
        {61703, "Failed to launch help."},
        {61712, "Please enter an integer."},
        {61713, "Please enter a number."},
        {61716, "Please enter no more than %1 characters."},
    };
    for (const auto& [id, text] : cases) {
        const CString* found = nullptr;
        int count = 0;
        for (const auto& [sid, s] : ProgramResources().strings)
            if (sid == id) {
                found = &s;
                ++count;
            }
        ASSERT_NE(found, nullptr) << id;
        EXPECT_EQ(count, 1) << id;
        EXPECT_STREQ(*found, text) << id;
    }
}

// ---------------------------------------------------------------------------
// Bitmaps and icon

const AFX_BITMAP* Bitmap(UINT id) {
    // Linear search by id; returns nullptr if no bitmap has that id.
    for (const AFX_BITMAP& b : ProgramResources().bitmaps)
        if (b.nID == id) return &b;
    return nullptr;
}

// Counts pixels exactly equal to colour; values are COLORREF, with red in the low byte, as the
// comment on blue below shows.
int CountColour(const AFX_BITMAP& b, DWORD colour) {
    int n = 0;
    for (DWORD p : b.pixels) n += p == colour;
    return n;
}

// Each tree image must be 16 by 15 = 240 pixels, and each pixel must be one of the sixteen listed
// colours.
TEST(ResourceBitmaps, TreeImagesAre16By15InSixteenColours) {
    const DWORD vga[] = {0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080,
                         0x808000, 0xC0C0C0, 0x808080, 0x0000FF, 0x00FF00, 0x00FFFF,
                         0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF};
    for (UINT id : {116u, 117u, 118u}) {
        SCOPED_TRACE(id);
        const AFX_BITMAP* b = Bitmap(id);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->cx, 16);
        EXPECT_EQ(b->cy, 15);
        // ASSERT ends the test before pixels[0] is read from a vector of the wrong size.
        ASSERT_EQ(b->pixels.size(), 16u * 15u);
        for (DWORD p : b->pixels) EXPECT_NE(std::find(std::begin(vga), std::end(vga), p), std::end(vga));
        // Black is the image list's mask colour: each image has a transparent
        // border around its picture.
        EXPECT_EQ(b->pixels[0], 0u);
    }
    // The colour counts tell the images apart: 118 needs more than 100 of its 240 pixels white and
    // no blue, while 116 needs more than 20 blue, so swapping those two ids fails; 117 needs more
    // than 40 yellow and more than 10 light grey.
    const DWORD white = 0xFFFFFF, blue = 0xFF0000 /* COLORREF of pure blue */, yellow = 0x00FFFF;
    EXPECT_GT(CountColour(*Bitmap(118), white), 100);
    EXPECT_EQ(CountColour(*Bitmap(118), blue), 0);
    EXPECT_GT(CountColour(*Bitmap(116), blue), 20);
    EXPECT_GT(CountColour(*Bitmap(117), yellow), 40);
    EXPECT_GT(CountColour(*Bitmap(117), 0xC0C0C0), 10);
}

// Exactly one icon, id 128, 32 by 32, giving 1024 pixels; it is the icon named by dialog 100's
// "#128" control.
TEST(ResourceBitmaps, ProgramIcon) {
    ASSERT_EQ(ProgramResources().icons.size(), 1u);
    const AFX_BITMAP& icon = ProgramResources().icons[0];
    EXPECT_EQ(icon.nID, 128u);
    EXPECT_EQ(icon.cx, 32);
    EXPECT_EQ(icon.cy, 32);
    EXPECT_EQ(icon.pixels.size(), 32u * 32u);
}

}  // namespace

// The resource compiler on small scripts: what it accepts, the style rules
// it applies, and the mistakes it refuses with a message naming the line.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

struct RccResult {
    int status;
    std::string output;  // generated C++ (on success) or the error text
};

class Rcc : public testing::Test {
protected:
    void SetUp() override {
        m_dir = fs::temp_directory_path() /
                ("rcc-test-" + std::to_string(::getpid()) + "-" +
                 testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }

    void Write(const std::string& name, const std::string& text) {
        std::ofstream(m_dir / name) << text;
    }

    RccResult Run(const std::string& script) {
        Write("test.rc", script);
        std::string cmd = std::string("\"") + VEXO_RCC + "\" \"" + (m_dir / "test.rc").string() + "\" \"" +
                          (m_dir / "out.cpp").string() + "\" 2>\"" + (m_dir / "err.txt").string() + "\"";
        int status = std::system(cmd.c_str());
        std::ifstream in(m_dir / (status == 0 ? "out.cpp" : "err.txt"));
        std::stringstream ss;
        ss << in.rdbuf();
        return {status, ss.str()};
    }

    fs::path m_dir;
};

TEST_F(Rcc, DefaultStylesAndNotRemoveBits) {
    Write("ids.h", "#define IDD_X 7\n#define IDC_E 5 // the edit\n");
    RccResult r = Run(
        "#include \"ids.h\"\n"
        "IDD_X DIALOG 1, 2, 100, 50\n"
        "CAPTION \"X\"\n"
        "FONT 8, \"MS Sans Serif\"\n"
        "BEGIN\n"
        "  EDITTEXT IDC_E,1,2,3,4,NOT WS_BORDER\n"
        "  PUSHBUTTON \"Go\",6,1,2,3,4,NOT WS_VISIBLE | WS_GROUP\n"
        "  CONTROL \"\",8,\"Button\",BS_GROUPBOX,1,2,3,4,WS_EX_STATICEDGE\n"
        "  COMBOBOX 9,1,2,3,4,CBS_DROPDOWN | WS_VSCROLL\n"
        "END\n"
        "STRINGTABLE BEGIN 9 \"a \"\"quoted\"\"\\tword\" END\n");
    ASSERT_EQ(r.status, 0) << r.output;
    // A dialog without STYLE: popup, border, system menu, plus DS_SETFONT.
    EXPECT_NE(r.output.find("d.dwStyle = 0x80880040;"), std::string::npos) << r.output;
    // Edit: child, visible, tab stop, border removed.
    EXPECT_NE(r.output.find("{5u, \"EDIT\", \"\", 0x50010000, 0x00000000, 1, 2, 3, 4}"), std::string::npos);
    // Button: child, tab stop, group, not visible.
    EXPECT_NE(r.output.find("{6u, \"BUTTON\", \"Go\", 0x40030000,"), std::string::npos);
    // CONTROL: class names of predefined classes are upper case; extended style kept.
    EXPECT_NE(r.output.find("{8u, \"BUTTON\", \"\", 0x50000007, 0x00020000,"), std::string::npos);
    // A style that names the kind of combo box replaces the default kind.
    EXPECT_NE(r.output.find("{9u, \"COMBOBOX\", \"\", 0x50210002,"), std::string::npos);
    EXPECT_NE(r.output.find("CString(\"a \\\"quoted\\\"\\tword\")"), std::string::npos);
}

TEST_F(Rcc, RefusesBrokenScripts) {
    Write("bad.xpm", "\"2 1 1 1\",\". c #000000\",\"...\"");
    const std::pair<const char*, const char*> cases[] = {
        {"1 DIALOG 0,0,10,10\nBEGIN\n PUSHBUTTON \"A\",5,0,0,1,1\n PUSHBUTTON \"B\",5,0,0,1,1\nEND\n",
         "test.rc:4: control id 5 used twice in dialog 1"},
        {"1 DIALOG 0,0,10,10\nBEGIN\n PUSHBUTTON \"A\",IDC_NOPE,0,0,1,1\nEND\n", "unknown name IDC_NOPE"},
        {"1 DIALOG 0,0,10,10\nBEGIN\n FANCYBUTTON \"A\",1,0,0,1,1\nEND\n", "unknown control statement"},
        {"1 DIALOG 0,0,10,10\nBEGIN\n PUSHBUTTON \"A\",1,0,0,1,1\n", "dialog without END"},
        {"STRINGTABLE BEGIN 1 \"a\" 1 \"b\" END\n", "string 1 defined twice"},
        {"2 BITMAP \"bad.xpm\"\n", "row 0 has the wrong width"},
        {"2 BITMAP \"missing.xpm\"\n", "cannot open"},
        {"1 DIALOG 0,0,10,10\nCAPTION \"unterminated\nBEGIN\nEND\n", "unterminated string"},
    };
    for (const auto& [script, message] : cases) {
        RccResult r = Run(script);
        EXPECT_NE(r.status, 0) << script;
        EXPECT_NE(r.output.find(message), std::string::npos) << script << "\n-> " << r.output;
    }
}

}  // namespace

// The formatter the crash report writes its lines with.
#include "win32/wsprintf.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The format attribute lets the compiler check each call's arguments against its format string, as
// it does for printf.
std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* fmt, ...) {
    // Sixteen bytes of slack past WSPRINTF_MAX let output that runs over the limit show up in the
    // length checks instead of writing outside the buffer.
    char buf[WSPRINTF_MAX + 16];
    va_list args;
    va_start(args, fmt);
    int n = wvsprintfA(buf, fmt, args);
    va_end(args);
    // The returned count must equal the string's length, so it leaves out the terminating zero.
    EXPECT_EQ(static_cast<size_t>(n), std::string(buf).size());
    return buf;
}

TEST(Wsprintf, Conversions) {
    EXPECT_EQ(Format("Exception code: %08X %s", 0xC0000005u, "ACCESS_VIOLATION"),
              "Exception code: C0000005 ACCESS_VIOLATION");
    EXPECT_EQ(Format("%016llX  %04X:%08X", 0x7F3E5D8A8EECull, 2u, 0x64EECu), "00007F3E5D8A8EEC  0002:00064EEC");
    EXPECT_EQ(Format("%016llX", ~0ull), "FFFFFFFFFFFFFFFF");
    EXPECT_EQ(Format("%x|%X|%u|%d|%i", 255u, 255u, 4294967295u, -2147483647 - 1, 7), "ff|FF|4294967295|-2147483648|7");
    EXPECT_EQ(Format("%05d|%5d|%-5d|", -42, -42, 42), "-0042|  -42|42   |");
    EXPECT_EQ(Format("%-6s|%6s|%c|100%%", "ab", "cd", 'Z'), "ab    |    cd|Z|100%");
    const char* volatile none = nullptr;
    EXPECT_EQ(Format("%s", none), "(null)");
    // %hu keeps only the low 16 bits: 70000 - 65536 = 4464.
    EXPECT_EQ(Format("%hu|%ld", 70000u, -5L), "4464|-5");
}

TEST(Wsprintf, OutputStopsAtTheBufferLimit) {
    std::string longText(3000, 'a');
    std::string out = Format("%s%s", "x", longText.c_str());
    // The 3001 input characters are cut to WSPRINTF_MAX - 1, leaving room for the terminator.
    EXPECT_EQ(out.size(), static_cast<size_t>(WSPRINTF_MAX - 1));
    EXPECT_EQ(out[0], 'x');
}

}  // namespace

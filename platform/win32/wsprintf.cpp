/*
 * Implements wvsprintfA and wsprintfA in one pass over the format. Literal characters are copied;
 * each '%' is read as flags, then width, then length modifier, then conversion. Numbers are
 * rendered right to left into a local buffer by toDigits and emitted through putPadded. Every
 * character goes through Out::put, which stops storing after WSPRINTF_MAX - 1 characters, so long
 * results are cut short. The terminator always lands at out.len, and that count, without the
 * terminator, is returned.
 */
#include "win32/wsprintf.h"

namespace {

// Write cursor into the caller's buffer: len counts the characters stored and is also where the
// closing '\0' goes.
struct Out {
    char* buf;
    int len;
    void put(char c) {
        // One slot is kept for the terminator, so at most 1023 characters are stored.
        if (len < WSPRINTF_MAX - 1) buf[len++] = c;
    }
};

void putPadded(Out& out, const char* text, int textLen, int width, bool left, char pad) {
    // With zero padding the minus goes before the zeros: "-42" at width 5 becomes "-0042", not
    // "00-42". The width shrinks by one because the sign already took a column.
    if (!left && pad == '0' && textLen > 0 && text[0] == '-') {
        out.put('-');
        ++text;
        --textLen;
        --width;
    }
    if (!left)
        for (int i = textLen; i < width; ++i) out.put(pad);
    for (int i = 0; i < textLen; ++i) out.put(text[i]);
    if (left)
        for (int i = textLen; i < width; ++i) out.put(' ');
}

// Fills backwards so the digits end just before end, and returns their count. The do-while makes
// zero print as "0". For example, 255 in base 16 gives "ff" and returns 2.
int toDigits(unsigned long long v, unsigned base, bool upper, char* end) {
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    char* p = end;
    do {
        *--p = digits[v % base];
        v /= base;
    } while (v != 0);
    return static_cast<int>(end - p);
}

}  // namespace

int wvsprintfA(LPSTR lpOutput, LPCSTR lpFormat, va_list args) {
    Out out{lpOutput, 0};
    for (const char* f = lpFormat; *f != '\0'; ++f) {
        if (*f != '%') {
            out.put(*f);
            continue;
        }
        ++f;
        bool left = false;
        char pad = ' ';
        for (;; ++f) {
            if (*f == '-') left = true;
            else if (*f == '0') pad = '0';
            else break;
        }
        int width = 0;
        while (*f >= '0' && *f <= '9') width = width * 10 + (*f++ - '0');
        int size = 0;  // 0 int, 1 long, 2 long long, -1 short
        if (*f == 'h') {
            size = -1;
            ++f;
        } else if (*f == 'l') {
            size = 1;
            if (*++f == 'l') {
                size = 2;
                ++f;
            }
        } else if (f[0] == 'I' && f[1] == '6' && f[2] == '4') {
            size = 2;
            f += 3;
        }
        // Left justification overrides the '0' flag and pads with spaces.
        if (left) pad = ' ';
        char num[32];
        char* end = num + sizeof num;
        switch (*f) {
        case '\0':
            // A '%' at the very end of the format backs up, so the outer loop's ++f lands on the
            // terminator and stops.
            --f;
            break;
        case '%':
            out.put('%');
            break;
        case 'c': {
            char c = static_cast<char>(va_arg(args, int));
            putPadded(out, &c, 1, width, left, ' ');
            break;
        }
        case 's': {
            const char* s = va_arg(args, const char*);
            if (s == nullptr) s = "(null)";
            int n = 0;
            while (s[n] != '\0' && n < WSPRINTF_MAX) ++n;
            putPadded(out, s, n, width, left, ' ');
            break;
        }
        case 'd':
        case 'i': {
            long long v = size == 2 ? va_arg(args, long long) : size == 1 ? va_arg(args, long) : va_arg(args, int);
            // A short argument arrives promoted to int, so it is cut back to short here; 'h' with
            // 0x18000 yields -32768.
            if (size < 0) v = static_cast<short>(v);
            // The magnitude is negated in unsigned arithmetic, so the most negative long long does
            // not overflow.
            unsigned long long mag = v < 0 ? 0ull - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
            int n = toDigits(mag, 10, false, end);
            if (v < 0) {
                *(end - n - 1) = '-';
                ++n;
            }
            putPadded(out, end - n, n, width, left, pad);
            break;
        }
        case 'u':
        case 'x':
        case 'X':
        case 'p': {
            unsigned long long v;
            if (*f == 'p') {
                v = reinterpret_cast<unsigned long long>(va_arg(args, void*));
                // With no width given, %p is zero-padded to two hex digits per pointer byte, which
                // is 16 on a 64-bit build.
                if (width == 0) {
                    width = 2 * static_cast<int>(sizeof(void*));
                    pad = '0';
                }
            } else {
                v = size == 2 ? va_arg(args, unsigned long long)
                    : size == 1 ? va_arg(args, unsigned long)
                                : va_arg(args, unsigned int);
                if (size < 0) v = static_cast<unsigned short>(v);
            }
            int n = toDigits(v, *f == 'u' ? 10 : 16, *f != 'x', end);
            putPadded(out, end - n, n, width, left, pad);
            break;
        }
        default:
            // Unknown conversions are copied as they stand.
            out.put('%');
            out.put(*f);
            break;
        }
    }
    lpOutput[out.len] = '\0';
    return out.len;
}

int wsprintfA(LPSTR lpOutput, LPCSTR lpFormat, ...) {
    va_list args;
    va_start(args, lpFormat);
    int n = wvsprintfA(lpOutput, lpFormat, args);
    va_end(args);
    return n;
}

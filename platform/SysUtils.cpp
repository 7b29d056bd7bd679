/*
 * Converts text between UTF-8, UTF-16 and the single-byte Windows-1252 code page, with small
 * helpers for numbers, paths, error texts and core counts. Decoding never fails: each malformed
 * UTF-8 byte and each lone surrogate becomes U+FFFD. The encoders walk UTF-16 through
 * ForEachCodePoint, so surrogate pairs are joined in one place. The 1252 table serves both
 * directions, AnsiToUnicode indexing it and AnsiFromCodePoint searching it, so every byte survives
 * a round trip.
 */
#include "platform/SysUtils.h"

#include "platform/Hex.h"

#include <sched.h>
#include <sys/stat.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <thread>

// The UTF-8 form is built once here and kept alongside the UTF-16 message.
Exception::Exception(UnicodeString Message) : message_(std::move(Message)), utf8_(UnicodeToUTF8(message_)) {}

namespace {

constexpr char16_t kReplacement = 0xFFFD;

void AppendUTF16(UnicodeString& Out, char32_t C)
{
    // Example for U+1F600: subtracting gives 0xF600, so the high unit is 0xD800 + 0x3D = 0xD83D
    // and the low unit is 0xDC00 + 0x200 = 0xDE00.
    if (C < 0x10000) {
        Out.push_back(static_cast<char16_t>(C));
    } else {
        C -= 0x10000;
        Out.push_back(static_cast<char16_t>(0xD800 + (C >> 10)));
        Out.push_back(static_cast<char16_t>(0xDC00 + (C & 0x3FF)));
    }
}

// Windows-1252 bytes 0x80..0x9F. The five bytes the code page leaves undefined map to the
// C1 controls of the same value, as the system's own tables do, so they survive a round trip.
constexpr std::array<char16_t, 32> kCp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

char AnsiFromCodePoint(char32_t C)
{
    // ASCII and 0xA0 to 0xFF have the same values in the code page and in Unicode. Everything else
    // is looked up in the table, so U+20AC gives 0x80, and anything not found, U+0080 included,
    // gives '?'.
    if (C < 0x80 || (C >= 0xA0 && C <= 0xFF))
        return static_cast<char>(C);
    for (size_t i = 0; i < kCp1252High.size(); ++i)
        if (kCp1252High[i] == C)
            return static_cast<char>(0x80 + i);
    return '?';
}

}  // namespace

UnicodeString UTF8ToUnicode(const std::string& S)
{
    UnicodeString Out;
    Out.reserve(S.size());
    const auto* p = reinterpret_cast<const unsigned char*>(S.data());
    const auto* end = p + S.size();
    while (p < end) {
        unsigned char b = *p;
        // extra is the number of continuation bytes the lead byte announces; a stray continuation
        // byte or a lead of 0xF8 or above gets -1.
        int extra = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
        // A sequence cut off by the end of the input also yields one replacement and moves on by a
        // single byte.
        if (extra < 0 || end - p <= extra) {
            Out.push_back(kReplacement);
            ++p;
            continue;
        }
        // The mask keeps the lead byte's payload bits: 0x1F for two-byte forms, 0x0F for three,
        // 0x07 for four.
        char32_t c = extra == 0 ? b : b & (0x3F >> extra);
        bool ok = true;
        for (int i = 1; i <= extra; ++i) {
            if ((p[i] & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            c = (c << 6) | (p[i] & 0x3F);
        }
        static constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
        // Rejects overlong forms, values above U+10FFFF and encoded surrogates. C0 80 decodes to
        // 0, which is below 0x80, so C0 becomes U+FFFD and the 80 after it becomes another,
        // because each failure restarts at the next byte.
        if (!ok || c < kMin[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            Out.push_back(kReplacement);
            ++p;
            continue;
        }
        AppendUTF16(Out, c);
        p += extra + 1;
    }
    return Out;
}

namespace {

// Walks UTF-16 by code point; a lone surrogate comes out as U+FFFD.
template <class F>
void ForEachCodePoint(const UnicodeString& S, F&& Emit)
{
    for (size_t i = 0; i < S.size(); ++i) {
        char32_t c = S[i];
        // A high surrogate joins only with a low one directly after it: D83D DE00 gives U+1F600
        // and consumes both units.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < S.size() && S[i + 1] >= 0xDC00 && S[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (S[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = kReplacement;
        }
        Emit(c);
    }
}

}  // namespace

std::string UnicodeToUTF8(const UnicodeString& S)
{
    std::string Out;
    Out.reserve(S.size());
    // Lone surrogates arrive here as U+FFFD and so come out as EF BF BD, which keeps the output
    // valid UTF-8.
    ForEachCodePoint(S, [&](char32_t c) {
        if (c < 0x80) {
            Out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            Out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            Out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            Out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            Out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            Out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            Out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            Out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            Out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            Out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    });
    return Out;
}

AnsiString UnicodeToAnsi(const UnicodeString& S)
{
    AnsiString Out;
    Out.reserve(S.size());
    // This is lossy: characters outside the code page become '?'.
    ForEachCodePoint(S, [&](char32_t c) { Out.push_back(AnsiFromCodePoint(c)); });
    return Out;
}

UnicodeString AnsiToUnicode(const AnsiString& S)
{
    UnicodeString Out;
    Out.reserve(S.size());
    for (char ch : S) {
        auto b = static_cast<unsigned char>(ch);
        // Bytes 0x80 to 0x9F go through the table; every other byte becomes the code point of the
        // same value.
        Out.push_back(b >= 0x80 && b < 0xA0 ? kCp1252High[b - 0x80] : static_cast<char16_t>(b));
    }
    return Out;
}

UnicodeString LowerCase(const UnicodeString& S)
{
    UnicodeString Out = S;
    for (auto& c : Out)
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c + (u'a' - u'A'));
    return Out;
}

AnsiString LowerCase(const AnsiString& S)
{
    AnsiString Out = S;
    for (auto& c : Out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + ('a' - 'A'));
    return Out;
}

UnicodeString IntToStr(long long Value)
{
    std::string digits = std::to_string(Value);
    return UnicodeString(digits.begin(), digits.end());
}

AnsiString IntToHex(unsigned long long Value, int Digits)
{
    AnsiString Out;
    // The do-while always emits at least one digit, so 0 becomes "0".
    do {
        Out.insert(Out.begin(), quarnel::HexDigit(static_cast<unsigned>(Value & 0xF), quarnel::HexCase::Upper));
        Value >>= 4;
    } while (Value != 0);
    // Digits pads with zeros but never truncates: IntToHex(0x1F, 4) gives "001F" and
    // IntToHex(0x12345, 2) gives "12345".
    if (static_cast<int>(Out.size()) < Digits)
        Out.insert(0, static_cast<size_t>(Digits) - Out.size(), '0');
    return Out;
}

UnicodeString ExpandFileName(const UnicodeString& FileName)
{
    std::error_code ec;
    std::filesystem::path p(UnicodeToUTF8(FileName));
    std::filesystem::path abs = std::filesystem::absolute(p, ec);
    // If no absolute path can be formed, the name is returned as given rather than raising.
    if (ec)
        return FileName;
    // lexically_normal drops "." and folds ".." without touching the file system, so the path need
    // not exist.
    return UTF8ToUnicode(abs.lexically_normal().string());
}

bool FileExists(const UnicodeString& FileName)
{
    if (FileName.empty())
        return false;
    struct stat st {};
    // stat follows symbolic links; a directory, a missing path or any stat failure gives false.
    return ::stat(UnicodeToUTF8(FileName).c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

UnicodeString SysErrorMessage(int ErrorCode)
{
    std::string text = std::strerror(ErrorCode);
    // The text ends without a period whatever the C library's wording, so callers can append it
    // inside their own sentences.
    while (!text.empty() && text.back() == '.')
        text.pop_back();
    return UTF8ToUnicode(text);
}

unsigned UsableCores()
{
    cpu_set_t set;
    // Counts the CPUs this process may run on, which can be fewer than the machine has. If the
    // affinity query fails, hardware_concurrency is used instead, and it may return 0 when the
    // count is unknown.
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return static_cast<unsigned>(CPU_COUNT(&set));
    return std::thread::hardware_concurrency();
}

// Exceptions, text conversion and formatting, and the file-existence test.
#pragma once

#include <exception>
#include <string>

#include "platform/System.h"

// Base of every error the platform raises; the message is UTF-16, what() gives it as UTF-8.
class Exception : public std::exception {
public:
    explicit Exception(UnicodeString Message);
    const UnicodeString& Message() const noexcept { return message_; }
    const char* what() const noexcept override { return utf8_.c_str(); }

private:
    UnicodeString message_;
    std::string utf8_;
};

class EStreamError : public Exception {
public:
    using Exception::Exception;
};
// A file that exists but cannot be opened.
class EFOpenError : public EStreamError {
public:
    using EStreamError::EStreamError;
};
// A read that failed in the operating system, as opposed to the end of the data.
class EReadError : public EStreamError {
public:
    using EStreamError::EStreamError;
};
class EStringListError : public Exception {
public:
    using Exception::Exception;
};

// UTF-8 <-> UTF-16. Malformed input becomes U+FFFD rather than being dropped.
UnicodeString UTF8ToUnicode(const std::string& S);
std::string UnicodeToUTF8(const UnicodeString& S);

// UTF-16 <-> the ANSI code page (Windows-1252). A character the code page lacks
// becomes '?', its default character; one '?' per code point.
AnsiString UnicodeToAnsi(const UnicodeString& S);
UnicodeString AnsiToUnicode(const AnsiString& S);

// Lower-casing that changes only A to Z, whatever the locale.
UnicodeString LowerCase(const UnicodeString& S);
AnsiString LowerCase(const AnsiString& S);

// Decimal, and upper-case hexadecimal zero-padded to at least Digits digits.
UnicodeString IntToStr(long long Value);
AnsiString IntToHex(unsigned long long Value, int Digits);

// The absolute, normalised form of a path (relative names are taken from the current directory).
UnicodeString ExpandFileName(const UnicodeString& FileName);

// True for an existing entry that is not a directory; false for an empty name.
bool FileExists(const UnicodeString& FileName);

// The cores this process may run on (taskset, a container's share), which can be fewer than
// the machine has.
unsigned UsableCores();

// The operating system's description of an errno value, without a final full stop.
UnicodeString SysErrorMessage(int ErrorCode);

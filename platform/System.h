// The platform's basic types: the two string kinds and the root object.
#pragma once

#include <cstdint>
#include <string>

// 8-bit text in the ANSI code page (Windows-1252 here); may hold zero bytes.
using AnsiString = std::string;
// The platform's UTF-16 text.
using UnicodeString = std::u16string;

// Root of the class tree; the progress callbacks pass one through untouched.
class TObject {
public:
    TObject() = default;
    TObject(const TObject&) = default;
    TObject& operator=(const TObject&) = default;
    virtual ~TObject() = default;
};

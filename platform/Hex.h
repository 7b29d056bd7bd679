// Hexadecimal text, the one encoder of the project: the library's hex forms, the run's digest
// texts and IntToHex all come from here.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quarnel {

enum class HexCase { Upper, Lower };

constexpr char HexDigit(unsigned Nibble, HexCase Case)
{
    return (Case == HexCase::Upper ? "0123456789ABCDEF" : "0123456789abcdef")[Nibble & 0xF];
}

// Two digits per byte, high nibble first, no separators: into any string of char or char16_t
// (AnsiString, UnicodeString).
template <class String>
String BytesToHex(const void* Data, size_t Size, HexCase Case)
{
    const auto* bytes = static_cast<const uint8_t*>(Data);
    String text;
    text.reserve(2 * Size);
    for (size_t i = 0; i < Size; ++i) {
        text.push_back(static_cast<typename String::value_type>(HexDigit(bytes[i] >> 4, Case)));
        text.push_back(static_cast<typename String::value_type>(HexDigit(bytes[i], Case)));
    }
    return text;
}

}  // namespace quarnel

// The one-call SHA-1 functions and HMAC-SHA1. Everything they work on lives on the stack.
#include <algorithm>
#include <cstddef>
#include <cstring>

#include "digest/Bytes.h"
#include "digest/SHA1.h"
#include "platform/Classes.h"
#include "platform/Hex.h"

namespace {

constexpr int kReadSize = 4096;
constexpr size_t kBlockSize = 64;

// SHA1Input counts in 32 bits: longer runs go in pieces.
void InputLong(SHA1Context& Context, const uint8_t* Data, size_t Size)
{
    constexpr size_t kMaxPart = 0x80000000u;
    do {
        const size_t part = std::min(Size, kMaxPart);
        SHA1Input(&Context, Data, static_cast<uint32_t>(part));
        if (Data != nullptr)
            Data += part;
        Size -= part;
    } while (Size != 0);
}

AnsiString Raw(const SHA1Digest& Digest)
{
    return AnsiString(reinterpret_cast<const char*>(Digest.data()), Digest.size());
}

AnsiString DigestOf(const uint8_t* Data, size_t Size)
{
    SHA1Context context;
    SHA1Reset(&context);
    InputLong(context, Data, Size);
    SHA1Digest digest;
    SHA1Result(&context, digest.data());
    return Raw(digest);
}

void Hmac(const uint8_t* Data, size_t DataLength, const uint8_t* Key, size_t KeyLength, uint8_t* Output)
{
    if (Key == nullptr)
        KeyLength = 0;
    // One byte more than a block, cleared in full; only the first 64 are used.
    uint8_t inner[kBlockSize + 1] = {};
    uint8_t outer[kBlockSize + 1] = {};
    SHA1Context context;

    // hash the key if it is too long; Output serves as scratch
    if (KeyLength > kBlockSize) {
        SHA1Reset(&context);
        InputLong(context, Key, KeyLength);
        SHA1Result(&context, Output);
        Key = Output;
        KeyLength = 20;
    }
    if (KeyLength != 0) {
        std::memcpy(inner, Key, KeyLength);
        std::memcpy(outer, Key, KeyLength);
    }
    for (size_t i = 0; i < kBlockSize; ++i) {
        inner[i] ^= 0x36;
        outer[i] ^= 0x5C;
    }

    SHA1Reset(&context);
    SHA1Input(&context, inner, kBlockSize);
    // A missing data pointer is refused by SHA1Input and so hashed as no bytes.
    InputLong(context, Data, DataLength);
    SHA1Result(&context, Output);

    SHA1Reset(&context);
    SHA1Input(&context, outer, kBlockSize);
    SHA1Input(&context, Output, 20);
    SHA1Result(&context, Output);

    // The pads are the key, and the context holds the inner digest's chaining words (and, for a
    // long key, the key's): none of it outlives the call.
    quarnel::bytes::Wipe(inner, sizeof inner);
    quarnel::bytes::Wipe(outer, sizeof outer);
    quarnel::bytes::Wipe(&context, sizeof context);
}

size_t Count(int Length) { return Length > 0 ? static_cast<size_t>(Length) : 0; }

const uint8_t* Bytes(const void* P) { return static_cast<const uint8_t*>(P); }

}  // namespace

AnsiString SHA1ofStr(const AnsiString& S) { return DigestOf(Bytes(S.data()), S.size()); }

AnsiString SHA1ofBuf(const void* Buffer, int Length) { return DigestOf(Bytes(Buffer), Count(Length)); }

AnsiString SHA1ofStream(TStream* Stream)
{
    SHA1Context context;
    SHA1Reset(&context);
    Stream->SetPosition(0);
    uint8_t buffer[kReadSize];
    int got = 0;
    do {
        got = Stream->Read(buffer, kReadSize);
        // A stream that claims more than it was asked for must not make us read past the buffer.
        if (got > 0)
            SHA1Input(&context, buffer, static_cast<uint32_t>(std::min(got, kReadSize)));
    } while (got >= kReadSize);
    SHA1Digest digest;
    SHA1Result(&context, digest.data());
    return Raw(digest);
}

UnicodeString SHA1toHex(const AnsiString& Digest)
{
    return quarnel::BytesToHex<UnicodeString>(Digest.data(), Digest.size(), quarnel::HexCase::Lower);
}

void HMAC_SHA1(const void* Data, int DataLength, const void* Key, int KeyLength, uint8_t* Output)
{
    Hmac(Bytes(Data), Count(DataLength), Bytes(Key), Count(KeyLength), Output);
}

AnsiString HMAC_SHA1_EX(const AnsiString& Data, const AnsiString& Key)
{
    SHA1Digest output;
    Hmac(Bytes(Data.data()), Data.size(), Bytes(Key.data()), Key.size(), output.data());
    return Raw(output);
}

// The one-call SHA-256 functions and HMAC-SHA256. Everything they work on lives on the stack.
#include <algorithm>
#include <cstddef>
#include <cstring>

#include "digest/Bytes.h"
#include "digest/SHA256.h"
#include "platform/Classes.h"
#include "platform/Hex.h"

namespace {

constexpr int kReadSize = 4096;
constexpr size_t kBlockSize = 64;
constexpr size_t kDigestSize = 32;

using quarnel::bytes::Wipe;

// SHA256Input counts in 32 bits: longer runs go in pieces.
void InputLong(SHA256Context& Context, const uint8_t* Data, size_t Size)
{
    constexpr size_t kMaxPart = 0x80000000u;
    do {
        const size_t part = std::min(Size, kMaxPart);
        SHA256Input(&Context, Data, static_cast<uint32_t>(part));
        if (Data != nullptr)
            Data += part;
        Size -= part;
    } while (Size != 0);
}

AnsiString Raw(const SHA256Digest& Digest)
{
    return AnsiString(reinterpret_cast<const char*>(Digest.data()), Digest.size());
}

AnsiString DigestOf(const uint8_t* Data, size_t Size)
{
    SHA256Context context;
    SHA256Reset(&context);
    InputLong(context, Data, Size);
    SHA256Digest digest;
    SHA256Result(&context, digest.data());
    return Raw(digest);
}

void Hmac(const uint8_t* Data, size_t DataLength, const uint8_t* Key, size_t KeyLength, uint8_t* Output)
{
    if (Key == nullptr)
        KeyLength = 0;
    // One byte more than a block, cleared in full; only the first 64 are used.
    uint8_t inner[kBlockSize + 1] = {};
    uint8_t outer[kBlockSize + 1] = {};
    SHA256Context context;

    // hash the key if it is too long; Output serves as scratch
    if (KeyLength > kBlockSize) {
        SHA256Reset(&context);
        InputLong(context, Key, KeyLength);
        SHA256Result(&context, Output);
        Key = Output;
        KeyLength = kDigestSize;
    }
    if (KeyLength != 0) {
        std::memcpy(inner, Key, KeyLength);
        std::memcpy(outer, Key, KeyLength);
    }
    for (size_t i = 0; i < kBlockSize; ++i) {
        inner[i] ^= 0x36;
        outer[i] ^= 0x5C;
    }

    SHA256Reset(&context);
    SHA256Input(&context, inner, kBlockSize);
    // A missing data pointer is refused by SHA256Input and so hashed as no bytes.
    InputLong(context, Data, DataLength);
    SHA256Result(&context, Output);

    SHA256Reset(&context);
    SHA256Input(&context, outer, kBlockSize);
    SHA256Input(&context, Output, kDigestSize);
    SHA256Result(&context, Output);

    // The pads are the key, and the chaining words hold the inner hash's state.
    Wipe(inner, sizeof inner);
    Wipe(outer, sizeof outer);
    Wipe(&context, sizeof context);
}

size_t Count(int Length) { return Length > 0 ? static_cast<size_t>(Length) : 0; }

const uint8_t* Bytes(const void* P) { return static_cast<const uint8_t*>(P); }

}  // namespace

AnsiString SHA256ofStr(const AnsiString& S) { return DigestOf(Bytes(S.data()), S.size()); }

AnsiString SHA256ofBuf(const void* Buffer, int Length) { return DigestOf(Bytes(Buffer), Count(Length)); }

AnsiString SHA256ofStream(TStream* Stream)
{
    SHA256Context context;
    SHA256Reset(&context);
    Stream->SetPosition(0);
    uint8_t buffer[kReadSize];
    int got = 0;
    do {
        got = Stream->Read(buffer, kReadSize);
        // A stream that claims more than it was asked for must not make us read past the buffer.
        if (got > 0)
            SHA256Input(&context, buffer, static_cast<uint32_t>(std::min(got, kReadSize)));
    } while (got >= kReadSize);
    SHA256Digest digest;
    SHA256Result(&context, digest.data());
    return Raw(digest);
}

UnicodeString SHA256toHex(const AnsiString& Digest)
{
    return quarnel::BytesToHex<UnicodeString>(Digest.data(), Digest.size(), quarnel::HexCase::Lower);
}

void HMAC_SHA256(const void* Data, int DataLength, const void* Key, int KeyLength, uint8_t* Output)
{
    Hmac(Bytes(Data), Count(DataLength), Bytes(Key), Count(KeyLength), Output);
}

AnsiString HMAC_SHA256_EX(const AnsiString& Data, const AnsiString& Key)
{
    SHA256Digest output;
    Hmac(Bytes(Data.data()), Data.size(), Bytes(Key.data()), Key.size(), output.data());
    return Raw(output);
}

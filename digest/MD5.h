// MD5 message digests (RFC 1321).
//
// Incremental: MD5Init a context, feed it any number of byte runs with MD5Update or
// MD5UpdateBuffer, then MD5Final writes the 16-byte digest and wipes the context.
// Contexts are plain values that the caller owns; copy one to take a digest half-way.
// Nothing here checks that a context was started, and nothing reports an error.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/Classes.h"
#include "platform/System.h"

// The chaining words A, B, C, D. Declared signed, as the record has them; all arithmetic
// on them is done unsigned, modulo 2^32.
using TMD5State = std::array<int32_t, 4>;
// A digest in RFC 1321 order: A, B, C, D, each least significant byte first.
using TMD5Digest = std::array<uint8_t, 16>;

struct TMD5Context {
    TMD5State state;     // chaining words
    uint32_t count[2];   // message bits fed since MD5Init, modulo 2^64, low word first
    uint8_t buffer[64];  // the first (count[0] / 8) % 64 bytes are pending message bytes
};

static_assert(sizeof(TMD5Context) == 88);
static_assert(offsetof(TMD5Context, state) == 0);
static_assert(offsetof(TMD5Context, count) == 16);
static_assert(offsetof(TMD5Context, buffer) == 24);

// ---- Incremental ----

// Sets every byte to 0, then the four initial chaining words.
void MD5Init(TMD5Context& Context);
// Adds Length bytes to the message. Takes any length; 0 (or a negative length) changes nothing.
// The buffer ends as a block-at-a-time loop through it would leave it: the pending bytes first,
// behind them the rest of the last block transformed.
void MD5Update(TMD5Context& Context, const void* Input, int Length);
// The same for a buffer of any size (the extraction run hands it whole file chunks).
void MD5UpdateBuffer(TMD5Context& Context, const void* Buffer, int BufSize);
// Feeds the string's bytes (its length, no terminator).
void MD5UpdateBuffer(TMD5Context& Context, const AnsiString& Buffer);
// Feeds the digest's 16 bytes.
void MD5UpdateBuffer(TMD5Context& Context, const TMD5Digest& Digest);
// Pads the message, writes the digest, then zeroes every byte of the context.
void MD5Final(TMD5Digest& Digest, TMD5Context& Context);

// ---- Block engine and small operations ----

// RFC 1321's compression of one block, given as sixteen words (word i is bytes 4i..4i+3,
// least significant first).
void MD5Transform(TMD5State& State, const uint32_t* Block);
// Zeroes every byte of the context.
void MD5ContextClear(TMD5Context& Context);
// The four words into the 16 digest bytes, A first, each least significant byte first.
void MD5MoveStateToDigest(const TMD5State& State, TMD5Digest& Digest);
bool MD5SameDigest(const TMD5Digest& A, const TMD5Digest& B);

// Byte access to the block buffer. Index and Index + Length stay within its 64 bytes:
// nothing is checked.
uint8_t MD5GetBufChar(const TMD5Context& Context, int Index);
void MD5SetBufChar(TMD5Context& Context, int Index, uint8_t Value);
void MD5MoveToBufChar(TMD5Context& Context, const void* Source, int Index, int Length);
void MD5FillBufChar(TMD5Context& Context, int Index, int Length, uint8_t Value);

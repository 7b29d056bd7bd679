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

// ---- One call ----
//
// Digests come back as hex text: 32 upper-case digits. Errors of the stream, the file or the
// list (EFOpenError, EReadError, EStringListError, std::bad_alloc) pass through after the call
// has released what it holds; a cancel is not an error.

// Called after every whole block of a stream (Count: the stream's position) and before every
// file of a list (Count: 0). Setting Cancel stops the call; it is never set back to false.
using TMD5Progress = void (*)(TObject* Obj, int64_t Count, bool& Cancel);

// Size of the block buffer, and of each read, of StreamMD5Context.
constexpr int StreamBlockSize = 102400;

// Byte i becomes i + 1: the digest holds 0x01 to 0x10.
void MD5DigestInit(TMD5Digest& Digest);
AnsiString MD5DigestToHex(const TMD5Digest& Digest);
// A length of 0 or below gives the digest of the empty message.
AnsiString GetMD5(const void* Buffer, int BufSize);
AnsiString StrMD5(const AnsiString& S);
// The text is taken in Windows-1252; a character it lacks is hashed as '?'.
UnicodeString StrMD5(const UnicodeString& S);

// Adds the range of the stream to a started context and leaves it unfinished. The range
// starts at RangeStart, or at 0 where RangeStart is at or beyond the size; RangeLength 0, or
// one beyond the size, runs to the end (below 0 both count as 0). Reads blocks of
// StreamBlockSize, calls Progress after each whole one (none after the last partial block),
// and stops where Progress sets Cancel. A read that gives fewer bytes than asked feeds only
// those. The stream is left after the last byte read.
// Raises EStreamError where the stream cannot tell its size (a pipe), instead of hashing nothing.
void StreamMD5Context(TStream* Stream, TObject* Obj, TMD5Progress Progress, int64_t RangeStart, int64_t RangeLength,
                      TMD5Context& Context);
// The range as above; after a cancel, the digest of the bytes fed before it.
AnsiString StreamMD5(TStream* Stream, TObject* Obj, TMD5Progress Progress, int64_t RangeStart, int64_t RangeLength);

// The named file opened with OpenMode and hashed as by StreamMD5. The forms without Progress
// pass none; those without a range take the whole file. Call the range form with int64_t
// arguments: FileMD5(Name, int64_t(0), int64_t(0), fmOpenRead).
AnsiString FileMD5(const UnicodeString& FileName, TObject* Obj, TMD5Progress Progress, int64_t RangeStart,
                   int64_t RangeLength, uint16_t OpenMode);
AnsiString FileMD5(const UnicodeString& FileName, uint16_t OpenMode);
AnsiString FileMD5(const UnicodeString& FileName, int64_t RangeStart, int64_t RangeLength, uint16_t OpenMode);
AnsiString FileMD5(const UnicodeString& FileName, TObject* Obj, TMD5Progress Progress, uint16_t OpenMode);

// One digest over the contents of all the listed files, end to end. The list is left
// lower-cased (A to Z only) and sorted, and the files are hashed in that order, each opened
// under the name it was listed with. Progress is called with Count 0 before each file, then
// for the blocks within it; a cancel there ends only that file, a cancel before a file ends
// the call. Gives the empty string for no list, an empty list, or a cancel before a file.
// A sorted list raises EStringListError before anything is hashed.
AnsiString FileListMD5(TStringList* List, TObject* Obj, TMD5Progress Progress, uint16_t OpenMode);

#include "digest/SHA1.h"

#include <cstring>

#include "digest/Bytes.h"
#include "digest/SHA1Blocks.h"

namespace {

using quarnel::sha1::ActiveBlocks;

// Processes the 64 bytes of Message_Block; the bytes and the length stay as they are.
void SHA1ProcessMessageBlock(SHA1Context* context)
{
    ActiveBlocks()(context->Intermediate_Hash, context->Message_Block, 1);
    context->Message_Block_Index = 0;
}

// Appends 0x80, zeros and the 64-bit length, and processes the last one or two blocks.
void SHA1PadMessage(SHA1Context* context)
{
    auto n = static_cast<size_t>(context->Message_Block_Index);
    context->Message_Block[n] = 0x80;
    if (n > 55) {
        std::memset(context->Message_Block + n + 1, 0, 63 - n);
        SHA1ProcessMessageBlock(context);
        std::memset(context->Message_Block, 0, 56);
    } else {
        std::memset(context->Message_Block + n + 1, 0, 55 - n);
    }
    quarnel::bytes::Store32BE(context->Message_Block + 56, context->Length_High);
    quarnel::bytes::Store32BE(context->Message_Block + 60, context->Length_Low);
    SHA1ProcessMessageBlock(context);
}

// The reference loop, one byte at a time. Used from the byte that brings the bit count to
// 2^64 (the last one taken) and where the count is not a whole number of bytes.
void InputBytewise(SHA1Context* context, const uint8_t* message, uint32_t length)
{
    while (length-- != 0 && context->Corrupted == 0) {
        context->Message_Block[context->Message_Block_Index++] = *message++;
        // The length counts bits, so a byte adds 8 and the carry goes to the high word.
        context->Length_Low += 8;
        if (context->Length_Low == 0) {
            context->Length_High++;
            if (context->Length_High == 0)
                context->Corrupted = shaNull;
        }
        if (context->Message_Block_Index == 64)
            SHA1ProcessMessageBlock(context);
    }
}

// The same result as the byte loop for bytes that do not bring the count to 2^64: whole
// blocks are hashed where they lie, and Message_Block ends as the loop would leave it, the
// last block processed with the pending bytes over its start.
void InputWhole(SHA1Context* context, const uint8_t* data, size_t remaining)
{
    const uint64_t bits = (uint64_t(context->Length_High) << 32 | context->Length_Low) + uint64_t(remaining) * 8;
    context->Length_Low = static_cast<uint32_t>(bits);
    context->Length_High = static_cast<uint32_t>(bits >> 32);

    auto index = static_cast<size_t>(context->Message_Block_Index);
    if (index != 0) {
        const size_t part = 64 - index;
        if (remaining < part) {
            std::memcpy(context->Message_Block + index, data, remaining);
            context->Message_Block_Index = static_cast<int32_t>(index + remaining);
            return;
        }
        std::memcpy(context->Message_Block + index, data, part);
        SHA1ProcessMessageBlock(context);
        data += part;
        remaining -= part;
    }
    if (const size_t blocks = remaining / 64; blocks != 0) {
        ActiveBlocks()(context->Intermediate_Hash, data, blocks);
        std::memcpy(context->Message_Block, data + (blocks - 1) * 64, 64);
        data += blocks * 64;
        remaining -= blocks * 64;
    }
    std::memcpy(context->Message_Block, data, remaining);
    context->Message_Block_Index = static_cast<int32_t>(remaining);
}

}  // namespace

int SHA1Reset(SHA1Context* context)
{
    if (context == nullptr)
        return shaNull;
    context->Length_Low = 0;
    context->Length_High = 0;
    context->Message_Block_Index = 0;
    context->Intermediate_Hash[0] = 0x67452301;
    context->Intermediate_Hash[1] = 0xEFCDAB89;
    context->Intermediate_Hash[2] = 0x98BADCFE;
    context->Intermediate_Hash[3] = 0x10325476;
    context->Intermediate_Hash[4] = 0xC3D2E1F0;
    context->Computed = 0;
    context->Corrupted = 0;
    return shaSuccess;
}

int SHA1Input(SHA1Context* context, const uint8_t* message_array, uint32_t length)
{
    if (length == 0)
        return shaSuccess;
    if (context == nullptr || message_array == nullptr)
        return shaNull;
    if (context->Computed != 0) {
        context->Corrupted = shaStateError;
        return shaStateError;
    }
    if (context->Corrupted != 0)
        return context->Corrupted;

    const uint64_t bits = uint64_t(context->Length_High) << 32 | context->Length_Low;
    if ((bits & 7) != 0) {
        // With a count that is not whole bytes the low word steps over 0 without carrying,
        // as the loop does; only the loop itself gets that right.
        InputBytewise(context, message_array, length);
        return shaSuccess;
    }
    // The bytes before the one that brings the count to 2^64 go the fast way; that byte and
    // the rest go through the loop, which takes it and stops.
    const uint64_t room = bits == 0 ? UINT64_MAX : ((0 - bits) >> 3) - 1;
    if (length <= room) {
        InputWhole(context, message_array, length);
    } else {
        InputWhole(context, message_array, static_cast<size_t>(room));
        InputBytewise(context, message_array + room, static_cast<uint32_t>(length - room));
    }
    return shaSuccess;
}

int SHA1Result(SHA1Context* context, uint8_t* Message_Digest)
{
    if (context == nullptr || Message_Digest == nullptr)
        return shaNull;
    if (context->Corrupted != 0)
        return context->Corrupted;
    if (context->Computed == 0) {
        SHA1PadMessage(context);
        // The message may have been secret: leave none of it behind.
        std::memset(context->Message_Block, 0, 64);
        context->Length_Low = 0;
        context->Length_High = 0;
        context->Computed = 1;
    }
    for (int i = 0; i < 5; ++i)
        quarnel::bytes::Store32BE(Message_Digest + 4 * i, context->Intermediate_Hash[i]);
    return shaSuccess;
}

#include "digest/SHA1.h"

#include "digest/internal/SHA1Blocks.h"
#include "digest/internal/ShaContext.h"

int SHA1Reset(SHA1Context* context)
{
    static constexpr uint32_t kInitial[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
    return quarnel::sha::Reset(context, kInitial);
}

int SHA1Input(SHA1Context* context, const uint8_t* message_array, uint32_t length)
{
    return quarnel::sha::Input(context, message_array, length, quarnel::sha1::ActiveBlocks());
}

int SHA1Result(SHA1Context* context, uint8_t* Message_Digest)
{
    return quarnel::sha::Result(context, Message_Digest, quarnel::sha1::ActiveBlocks());
}

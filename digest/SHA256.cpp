#include "digest/SHA256.h"

#include "digest/internal/SHA256Blocks.h"
#include "digest/internal/ShaContext.h"

int SHA256Reset(SHA256Context* context)
{
    static constexpr uint32_t kInitial[8] = {0x6A09E667, 0xBB67AE85, 0x3C6EF372, 0xA54FF53A,
                                             0x510E527F, 0x9B05688C, 0x1F83D9AB, 0x5BE0CD19};
    return quarnel::sha::Reset(context, kInitial);
}

int SHA256Input(SHA256Context* context, const uint8_t* message_array, uint32_t length)
{
    return quarnel::sha::Input(context, message_array, length, quarnel::sha256::ActiveBlocks());
}

int SHA256Result(SHA256Context* context, uint8_t* Message_Digest)
{
    return quarnel::sha::Result(context, Message_Digest, quarnel::sha256::ActiveBlocks());
}

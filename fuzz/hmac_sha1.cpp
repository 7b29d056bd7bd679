// HMAC_SHA1 and HMAC_SHA1_EX over fuzzer keys and data, on every SHA-1 engine, against
// OpenSSL's HMAC. Keys run past the 64-byte block, so that both key paths are taken.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "digest/SHA1.h"
#include "digest/internal/SHA1Blocks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider in(data, size);
    const int mode = in.ConsumeIntegralInRange(0, 7);
    const std::vector<uint8_t> key = in.ConsumeBytes<uint8_t>(in.ConsumeIntegralInRange(0, 200));
    const std::vector<uint8_t> message = in.ConsumeRemainingBytes<uint8_t>();

    // A missing pointer counts as no bytes, whatever length comes with it.
    const bool noKey = mode == 1, noData = mode == 2;
    const uint8_t* keyBytes = noKey ? nullptr : key.data();
    const uint8_t* dataBytes = noData ? nullptr : message.data();
    const int keyLength = noKey ? int(key.size()) + 1 : int(key.size());
    const int dataLength = noData ? int(message.size()) + 1 : int(message.size());

    uint8_t want[20];
    fuzz_support::OpenSslHmac("SHA1", 20, noKey ? nullptr : key.data(), noKey ? 0 : key.size(),
                              noData ? nullptr : message.data(), noData ? 0 : message.size(), want);

    for (auto e : quarnel::sha1::Engines::kAll) {
        if (!quarnel::sha1::Choice::Select(e))
            continue;
        uint8_t out[21];
        out[20] = 0xA5;  // nothing beyond the 20 bytes
        HMAC_SHA1(dataBytes, dataLength, keyBytes, keyLength, out);
        FUZZ_SAME_BYTES(out, want, 20);
        FUZZ_CHECK(out[20] == 0xA5);
        if (!noKey && !noData) {
            const AnsiString mac =
                HMAC_SHA1_EX(AnsiString(message.begin(), message.end()), AnsiString(key.begin(), key.end()));
            FUZZ_CHECK(mac.size() == 20);
            FUZZ_SAME_BYTES(mac.data(), want, 20);
        }
        // Negative lengths count as none.
        if (mode == 3) {
            uint8_t empty[20];
            fuzz_support::OpenSslHmac("SHA1", 20, nullptr, 0, nullptr, 0, empty);
            HMAC_SHA1(message.data(), -1 - int(message.size()), key.data(), -1 - int(key.size()), out);
            FUZZ_SAME_BYTES(out, empty, 20);
        }
    }
    return 0;
}

// StreamMD5, StreamMD5Context and SHA1ofStream over a fuzzer-shaped stream whose reads come
// up short, give nothing, report -1, overstate a full read, or raise EReadError, with
// fuzzer-chosen ranges and cancel points, against a model written from the documented rules:
// the range clamped to the stream, whole blocks then a tail, a progress call with the
// stream's position after every whole block, a stop at the first cancel, exactly the bytes
// each read gave fed on, and the stream left after the last byte read.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "digest/MD5.h"
#include "digest/SHA1.h"
#include "platform/SysUtils.h"

namespace {

enum class Reply : uint8_t { Honest, Short, Nothing, Negative, Raise, Overstate };

struct Script {
    int64_t size = 0;
    std::vector<uint8_t> bytes;
    bool sizeUnknown = false;                    // a pipe: the end cannot be sought
    std::vector<std::pair<Reply, int>> replies;  // for the reads in order; honest after them

    struct Outcome {
        int64_t given;  // bytes written to the buffer, from the position on
        int returned;
        bool raise;
    };
    // What read number `index` of `count` bytes at `position` does.
    Outcome Answer(size_t index, int count, int64_t position) const
    {
        const auto [reply, arg] = index < replies.size() ? replies[index] : std::pair{Reply::Honest, 0};
        int64_t n = std::clamp<int64_t>(size - position, 0, count);
        switch (reply) {
        case Reply::Honest: return {n, int(n), false};
        case Reply::Short: n = std::min<int64_t>(n, arg); return {n, int(n), false};
        case Reply::Nothing: return {0, 0, false};
        case Reply::Negative: return {0, -1 - arg % 3, false};
        case Reply::Raise: return {0, 0, true};
        case Reply::Overstate: return {n, int(n) + (n == count ? 1 + arg % 100 : 0), false};
        }
        return {};
    }
};

class FuzzStream : public TStream {
public:
    explicit FuzzStream(const Script& S) : script_(S) {}
    std::vector<int> asked;

    int Read(void* Buffer, int Count) override
    {
        const Script::Outcome o = script_.Answer(asked.size(), Count, position_);
        asked.push_back(Count);
        if (o.raise)
            throw EReadError(u"Cannot read the stream. Input/output error");
        if (o.given != 0)
            std::memcpy(Buffer, script_.bytes.data() + position_, size_t(o.given));
        position_ += o.given;
        return o.returned;
    }

    int64_t Seek(int64_t Offset, TSeekOrigin Origin) override
    {
        if (Origin == soEnd && script_.sizeUnknown)
            return -1;
        const int64_t base = Origin == soCurrent ? position_ : Origin == soEnd ? script_.size : 0;
        if (base + Offset < 0)
            return -1;
        return position_ = base + Offset;
    }
    int64_t Position() const { return position_; }

private:
    const Script& script_;
    int64_t position_ = 0;
};

// What a call should do: the reads it asks for, the bytes it feeds, the progress calls.
struct Expected {
    std::vector<int> asked;
    std::vector<std::pair<int64_t, int64_t>> fed;  // (position, count) of the bytes fed, in order
    std::vector<int64_t> progress;
    int64_t position = 0;
    bool raised = false;
};

// The next read of `count` bytes; false where it raises.
bool ModelRead(const Script& s, Expected& x, int count)
{
    const Script::Outcome o = s.Answer(x.asked.size(), count, x.position);
    x.asked.push_back(count);
    if (o.raise) {
        x.raised = true;
        return false;
    }
    if (o.given != 0)
        x.fed.emplace_back(x.position, o.given);
    x.position += o.given;
    return true;
}

Expected ModelStreamMD5(const Script& s, int64_t start, int64_t length, bool progress, int cancelAt)
{
    Expected x;
    start = std::max<int64_t>(start, 0);
    length = std::max<int64_t>(length, 0);
    if (start >= s.size)
        start = 0;
    if (length == 0 || length > s.size)
        length = s.size;
    x.position = start;
    for (int64_t b = 0; b < length / StreamBlockSize; ++b) {
        if (!ModelRead(s, x, StreamBlockSize))
            return x;
        if (progress) {
            x.progress.push_back(x.position);
            if (int(x.progress.size()) == cancelAt)
                return x;
        }
    }
    if (length % StreamBlockSize != 0)
        ModelRead(s, x, int(length % StreamBlockSize));
    return x;
}

Expected ModelSHA1ofStream(const Script& s)
{
    Expected x;
    // Reads go on while one fills the buffer (or claims to).
    for (;;) {
        const int returned = s.Answer(x.asked.size(), 4096, x.position).returned;
        if (!ModelRead(s, x, 4096) || returned < 4096)
            return x;
    }
}

struct Progress {
    TObject* obj;
    FuzzStream* stream;
    std::vector<int64_t> seen;
    int cancelAt;
};
Progress* current = nullptr;

// cppcheck-suppress constParameter ; the signature is the progress callback's
void OnProgress(TObject* Obj, int64_t Count, bool& Cancel)
{
    FUZZ_CHECK(Obj == current->obj);
    FUZZ_CHECK(!Cancel);
    FUZZ_CHECK(Count == current->stream->Position());
    current->seen.push_back(Count);
    if (int(current->seen.size()) == current->cancelAt)
        Cancel = true;
}

void FeedOracle(fuzz_support::Oracle& oracle, const Script& s, const Expected& x)
{
    for (const auto& [position, count] : x.fed)
        oracle.Feed(s.bytes.data() + position, size_t(count));
}

std::string Hex(const uint8_t* d, size_t n)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s.push_back(kHex[d[i] >> 4]);
        s.push_back(kHex[d[i] & 15]);
    }
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider in(data, size);
    Script s;
    const int function = in.ConsumeIntegralInRange(0, 2);  // StreamMD5, StreamMD5Context, SHA1ofStream
    const auto seed = in.ConsumeIntegral<uint8_t>();
    // Mostly short streams; sometimes a few blocks of StreamBlockSize, for the progress calls.
    s.size = in.ConsumeIntegralInRange(0, 3) == 0 ? in.ConsumeIntegralInRange<int64_t>(0, 3 * StreamBlockSize + 300)
                                                  : in.ConsumeIntegralInRange<int64_t>(0, 9000);
    s.sizeUnknown = in.ConsumeIntegralInRange(0, 31) == 0;
    const int64_t rangeStart = in.ConsumeIntegralInRange<int64_t>(-2, s.size + 2);
    const int64_t rangeLength =
        in.ConsumeBool() ? in.ConsumeIntegral<int64_t>() : in.ConsumeIntegralInRange<int64_t>(-2, s.size + 2);
    const bool withProgress = in.ConsumeIntegralInRange(0, 7) != 0;
    const int cancelAt = in.ConsumeIntegralInRange(0, 4);  // 0: never
    const int64_t startPosition = in.ConsumeIntegralInRange<int64_t>(0, s.size);
    const std::vector<uint8_t> prefix(in.ConsumeIntegralInRange(0, 100), 0x5A);
    while (in.remaining_bytes() != 0 && s.replies.size() < 16) {
        const auto reply = static_cast<Reply>(in.ConsumeIntegralInRange(0, 5));
        s.replies.emplace_back(reply, in.ConsumeIntegralInRange(0, StreamBlockSize));
    }

    s.bytes.resize(size_t(s.size));
    for (size_t i = 0; i < s.bytes.size(); ++i)
        s.bytes[i] = uint8_t((i * 131) ^ (i >> 8) ^ seed);

    FuzzStream stream(s);
    stream.SetPosition(startPosition);
    TObject obj;
    Progress progress{&obj, &stream, {}, cancelAt};
    // The callback is a plain function, so it finds this input's record here; only read during the calls below.
    // cppcheck-suppress danglingLifetime
    current = &progress;

    if (function == 2) {
        const Expected x = ModelSHA1ofStream(s);
        AnsiString digest;
        bool raised = false;
        try {
            digest = SHA1ofStream(&stream);
        } catch (const EReadError&) {
            raised = true;
        }
        FUZZ_CHECK(raised == x.raised);
        FUZZ_CHECK(stream.asked == x.asked);
        FUZZ_CHECK(stream.Position() == x.position);
        if (!raised) {
            uint8_t want[20];
            fuzz_support::SHA1Oracle().Start();
            FeedOracle(fuzz_support::SHA1Oracle(), s, x);
            fuzz_support::SHA1Oracle().Finish(want);
            FUZZ_CHECK(digest.size() == 20);
            FUZZ_SAME_BYTES(digest.data(), want, 20);
        }
        return 0;
    }

    const Expected x = ModelStreamMD5(s, rangeStart, rangeLength, withProgress, cancelAt);
    TMD5Context context;
    MD5Init(context);
    MD5Update(context, prefix.data(), int(prefix.size()));
    AnsiString hex;
    bool raised = false, unknownSize = false;
    try {
        if (function == 0)
            hex = StreamMD5(&stream, &obj, withProgress ? OnProgress : nullptr, rangeStart, rangeLength);
        else
            StreamMD5Context(&stream, &obj, withProgress ? OnProgress : nullptr, rangeStart, rangeLength, context);
    } catch (const EReadError&) {
        raised = true;
    } catch (const EStreamError&) {
        unknownSize = true;
    }
    // A stream that cannot tell its size is refused before anything is read.
    FUZZ_CHECK(unknownSize == s.sizeUnknown);
    if (unknownSize) {
        FUZZ_CHECK(stream.asked.empty() && progress.seen.empty());
        return 0;
    }
    FUZZ_CHECK(raised == x.raised);
    FUZZ_CHECK(stream.asked == x.asked);
    FUZZ_CHECK(progress.seen == x.progress);
    FUZZ_CHECK(stream.Position() == x.position);
    if (raised)
        return 0;
    uint8_t want[16];
    fuzz_support::Oracle& md5 = fuzz_support::MD5Oracle();
    md5.Start();
    if (function == 1)
        md5.Feed(prefix.data(), prefix.size());
    FeedOracle(md5, s, x);
    md5.Finish(want);
    if (function == 0) {
        FUZZ_CHECK(hex == Hex(want, 16));
    } else {
        TMD5Digest digest;
        MD5Final(digest, context);
        FUZZ_SAME_BYTES(digest.data(), want, 16);
    }
    return 0;
}

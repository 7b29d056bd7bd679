// Streams for the one-call tests: one that records every read and can misbehave on purpose.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/Classes.h"
#include "platform/SysUtils.h"

namespace testing_support {

class ScriptedStream : public TStream {
public:
    explicit ScriptedStream(std::vector<uint8_t> Bytes) : bytes_(std::move(Bytes)) {}

    // Every read gives at most this many bytes, though more remain.
    int maxPerRead = -1;
    // The read with this index (0 first) raises EReadError, as a failing disk would.
    int failAtRead = -1;
    // The read with this index reports -1 and gives nothing.
    int negativeAtRead = -1;
    // Every read that gives bytes reports this many more than it gave.
    int overstateBy = 0;

    std::vector<int> asked;  // the Count of every read, in order

    int Read(void* Buffer, int Count) override
    {
        const int index = static_cast<int>(asked.size());
        asked.push_back(Count);
        if (index == failAtRead)
            throw EReadError(u"Cannot read the stream. Input/output error");
        if (index == negativeAtRead)
            return -1;
        int64_t n = std::min<int64_t>(Count, static_cast<int64_t>(bytes_.size()) - position_);
        if (maxPerRead >= 0)
            n = std::min<int64_t>(n, maxPerRead);
        if (n <= 0)
            return 0;
        std::memcpy(Buffer, bytes_.data() + position_, static_cast<size_t>(n));
        position_ += n;
        return static_cast<int>(n) + overstateBy;
    }

    int64_t Seek(int64_t Offset, TSeekOrigin Origin) override
    {
        const auto end = static_cast<int64_t>(bytes_.size());
        const int64_t base = Origin == soCurrent ? position_ : Origin == soEnd ? end : 0;
        if (base + Offset < 0)
            return -1;
        return position_ = base + Offset;
    }

private:
    std::vector<uint8_t> bytes_;
    int64_t position_ = 0;
};

}  // namespace testing_support

// A window for the extraction run that records what the run shows; OnPump runs inside each
// message pump, once per chunk, so a test can act at an exact point of the run.
#pragma once

#include <algorithm>
#include <functional>
#include <vector>

#include "platform/System.h"

namespace testing_support {

struct RecordingWindow {
    std::vector<UnicodeString> statuses;
    std::vector<int> progressWrites;
    int progress = 0;
    int pumps = 0;
    bool abortRequested = false;
    std::function<void(RecordingWindow&)> onPump;

    void SetStatusText(const UnicodeString& Text) { statuses.push_back(Text); }
    void SetProgress(int Value)
    {
        progressWrites.push_back(Value);
        progress = std::clamp(Value, 0, 100);
    }
    int Progress() const { return progress; }
    void ProcessMessages()
    {
        ++pumps;
        if (onPump)
            onPump(*this);
    }
    bool AbortRequested() const { return abortRequested; }
};

}  // namespace testing_support

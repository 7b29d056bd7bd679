/*
 * Runs ExtractHashes over a three-byte file and checks both digests and the statuses shown.
 * RecordingWindow supplies the window calls the run makes, and it keeps every status and every
 * progress value so the test can compare them in order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/ExtractHashes.h"
#include "tests/Support.h"

namespace {

// Records what the run shows, as the window would.
struct RecordingWindow {
    std::vector<UnicodeString> statuses;
    std::vector<int> progressWrites;
    int progress = 0;
    bool abortRequested = false;

    void SetStatusText(const UnicodeString& Text) { statuses.push_back(Text); }
    void SetProgress(int Value)
    {
        progressWrites.push_back(Value);
        // progressWrites keeps the raw value while progress is clamped to 0..100, so
        // SetProgress(-5) is recorded as -5 but Progress() then gives 0.
        progress = Value < 0 ? 0 : Value > 100 ? 100 : Value;
    }
    int Progress() const { return progress; }
    void ProcessMessages() {}
    bool AbortRequested() const { return abortRequested; }
};

TEST(ExtractHashes, ThreeBytes)
{
    testing_support::TempDir dir;
    auto file = dir.Write("abc", {'a', 'b', 'c'});
    RecordingWindow window;
    UnicodeString md5, sha1;
    ExtractHashes(window, UTF8ToUnicode(file.string()), md5, sha1);
    EXPECT_EQ(md5, u"900150983CD24FB0D6963F7D28E17F72");
    EXPECT_EQ(sha1, u"A9993E364706816ABA3E25717850C26C9CD0D89D");
    EXPECT_EQ(window.statuses, (std::vector<UnicodeString>{u"Extracting hashes...", u"  0% extracted.",
                                                          u"Hash extraction completed."}));
}

}  // namespace

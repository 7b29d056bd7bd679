// The extraction run without a window: prints the MD5 and the SHA-1 of one file, so the whole
// run can be timed against command-line tools on the same file.
#include <cstdio>
#include <exception>

#include "app/ExtractHashes.h"

namespace {

struct HeadlessWindow {
    int progress = 0;
    void SetStatusText(const UnicodeString&) {}
    void SetProgress(int Value) { progress = Value < 0 ? 0 : Value > 100 ? 100 : Value; }
    int Progress() const { return progress; }
    void ProcessMessages() {}
    // The run asks the window, so this stays a member as on the real one.
    bool AbortRequested() const { return false; }  // NOLINT(readability-convert-member-functions-to-static)
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        (void)std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
        return 2;
    }
    try {
        HeadlessWindow window;
        UnicodeString md5, sha1;
        ExtractHashes(window, UTF8ToUnicode(argv[1]), md5, sha1);
        // A line that could not be written is a failure, whatever the digests.
        if (std::printf("%s  %s  %s\n", UnicodeToUTF8(md5).c_str(), UnicodeToUTF8(sha1).c_str(), argv[1]) < 0)
            return 1;
        return md5.size() == 32 ? 0 : 1;
    } catch (const std::exception& e) {
        (void)std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}

// Helpers shared by the tests: hex, random bytes, OpenSSL as the oracle, temporary files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

std::string ToHex(const uint8_t* Data, size_t Size, bool Upper = false);
std::vector<uint8_t> FromHex(std::string_view Hex);
std::vector<uint8_t> RandomBytes(std::mt19937_64& Rng, size_t Size);

// OpenSSL's answers, lower-case hex.
std::string OpenSslMD5(const void* Data, size_t Size);
std::string OpenSslSHA1(const void* Data, size_t Size);

// A directory of its own under the system's temporary directory, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& Path() const { return path_; }
    std::filesystem::path Write(const std::string& Name, const std::vector<uint8_t>& Bytes) const;

private:
    std::filesystem::path path_;
};

}  // namespace testing_support

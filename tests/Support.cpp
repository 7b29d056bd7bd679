#include "tests/Support.h"

#include <openssl/evp.h>
#include <unistd.h>

#include <fstream>
#include <stdexcept>

namespace testing_support {

std::string ToHex(const uint8_t* Data, size_t Size, bool Upper)
{
    const char* digits = Upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < Size; ++i) {
        out.push_back(digits[Data[i] >> 4]);
        out.push_back(digits[Data[i] & 0xF]);
    }
    return out;
}

std::vector<uint8_t> FromHex(std::string_view Hex)
{
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < Hex.size(); i += 2)
        out.push_back(static_cast<uint8_t>(std::stoi(std::string(Hex.substr(i, 2)), nullptr, 16)));
    return out;
}

std::vector<uint8_t> RandomBytes(std::mt19937_64& Rng, size_t Size)
{
    std::vector<uint8_t> out(Size);
    for (auto& b : out)
        b = static_cast<uint8_t>(Rng());
    return out;
}

namespace {

std::string OpenSslDigest(const EVP_MD* Md, const void* Data, size_t Size)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(Data, Size, digest, &length, Md, nullptr) != 1)
        throw std::runtime_error("EVP_Digest failed");
    return ToHex(digest, length);
}

}  // namespace

std::string OpenSslMD5(const void* Data, size_t Size) { return OpenSslDigest(EVP_md5(), Data, Size); }
std::string OpenSslSHA1(const void* Data, size_t Size) { return OpenSslDigest(EVP_sha1(), Data, Size); }

TempDir::TempDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "quarnel-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir()
{
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::filesystem::path TempDir::Write(const std::string& Name, const std::vector<uint8_t>& Bytes) const
{
    auto file = path_ / Name;
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(Bytes.data()), static_cast<std::streamsize>(Bytes.size()));
    return file;
}

}  // namespace testing_support

/*
 * Checks MD5 hashing and the file identifiers built on it. Fixed digests pin strings, memory
 * blocks and split updates first; the later tests then use MD5String and MD5BinData as the
 * yardstick for files and identifiers. Hex results arrive as heap strings the caller must free,
 * which is why they pass through take.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "utils/md5.h"

namespace {

namespace stdfs = std::filesystem;

// Owns text from here on and frees it once the copy is made, so a pointer may be passed just once.
// Null becomes "<null>", which no hex digest equals, so a failed call shows up as an ordinary
// mismatch.
std::string take(char* text) {
    std::unique_ptr<char, decltype(&free)> owned(text, &free);
    return text ? std::string(text) : std::string("<null>");
}

TEST(Md5, Rfc1321TestSuite) {
    struct Case {
        const char* input;
        const char* digest;
    };
    const Case cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(take(kivo::MD5String(c.input)), c.digest) << c.input;
        EXPECT_EQ(take(kivo::MD5BinData(c.input, static_cast<uint32_t>(strlen(c.input)))), c.digest);
        // Fed in two pieces at every split point, the digest is the same.
        for (size_t split = 0; split <= strlen(c.input); ++split) {
            // The first and last splits make one update empty. The 80-character input also crosses
            // MD5's 64-byte block, so bytes left over from one update must carry into the next.
            kivo::md5 m;
            m.Update(reinterpret_cast<const unsigned char*>(c.input), static_cast<uint32_t>(split));
            m.Update(reinterpret_cast<const unsigned char*>(c.input) + split,
                     static_cast<uint32_t>(strlen(c.input) - split));
            m.Finalize();
            ASSERT_EQ(take(kivo::PrintMD5(m.digest())), c.digest) << c.input << " split " << split;
        }
    }
}

TEST(Md5, ShortFormAndMaskedVariants) {
    char* hex = kivo::MD5String("");
    // Shortening happens in place: the same pointer comes back, now holding characters 8 to 23 of
    // the 32, and take frees it once.
    EXPECT_EQ(kivo::MD5_32_to_16(hex), hex);
    EXPECT_EQ(take(hex), "8f00b204e9800998");

    std::string masked = take(kivo::MD5StringMasked("abc"));
    ASSERT_EQ(masked.size(), 32u);
    // Odd positions hold the low hex digit of each byte. With the two lowest bits cleared it can
    // only be 0, 4, 8 or c, as in d2 becoming d0.
    for (size_t i = 1; i < 32; i += 2)
        EXPECT_NE(strchr("048c", masked[i]), nullptr) << masked;
    // 900150983cd24fb0d6963f7d28e17f72 with every byte & 0xFC.
    EXPECT_EQ(masked, "900050983cd04cb0d4943c7c28e07c70");
    unsigned char digest[16];
    memset(digest, 0xFF, sizeof(digest));
    std::string all_fc;
    for (int i = 0; i < 16; ++i)
        all_fc += "fc";
    EXPECT_EQ(take(kivo::PrintMD5Masked(digest)), all_fc);
}

// The folder name depends only on the process id, so keep one instance alive at a time; a second
// would wipe the first one's files.
struct TempDir {
    TempDir() : path(stdfs::temp_directory_path() / ("fd-md5-" + std::to_string(getpid()))) {
        stdfs::remove_all(path);
        stdfs::create_directories(path);
    }
    ~TempDir() { stdfs::remove_all(path); }
    stdfs::path path;
};

TEST(Md5, FilesInBlocksAndTrimmedPaths) {
    TempDir dir;
    stdfs::path empty = dir.path / "empty.bin";
    std::ofstream(empty).close();
    EXPECT_EQ(take(kivo::MD5File(empty.c_str())), "d41d8cd98f00b204e9800998ecf8427e");

    // 25000 bytes are 390 full MD5 blocks plus 40 bytes, so the end of the file is a partial
    // block.
    std::string data(25000, '\0');
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>(i * 31 + 7);
    stdfs::path big = dir.path / "big.bin";
    std::ofstream(big, std::ios::binary).write(data.data(), static_cast<std::streamsize>(data.size()));
    std::string expected = take(kivo::MD5BinData(data.data(), static_cast<uint32_t>(data.size())));
    EXPECT_EQ(take(kivo::MD5File(big.c_str())), expected);
    std::string quoted = "\"" + big.string() + "\"\n";
    EXPECT_EQ(take(kivo::MD5File(quoted.c_str())), expected);
    EXPECT_EQ(take(kivo::MD5File((dir.path / "missing").c_str())), "<null>");
}

TEST(Md5, FileIdentifiers) {
    TempDir dir;
    std::string missing = (dir.path / "nope.mp4").string();
    EXPECT_EQ(fs::file_unique_id(missing.c_str()), take(kivo::MD5String((missing + "_0_0").c_str())));
    std::string messy = dir.path.string() + "\\\\//nope.mp4";
    EXPECT_EQ(fs::file_unique_id(messy.c_str()), fs::file_unique_id(missing.c_str()));

    stdfs::path file = dir.path / "clip.mp4";
    std::ofstream(file) << "12345";
    struct stat st {};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    // The identifier hashes path_size_mtime, with both numbers 0 for a missing file as above.
    std::string text = file.string() + "_5_" + std::to_string(static_cast<long long>(st.st_mtime));
    std::string first = fs::file_unique_id(file.c_str());
    EXPECT_EQ(first, take(kivo::MD5String(text.c_str())));
    // The size goes from 5 to 6, so the identifier changes even if both writes fall in the same
    // second.
    std::ofstream(file) << "123456";
    EXPECT_NE(fs::file_unique_id(file.c_str()), first);

    // Only the first 510 characters of the text are hashed, so here the size and time suffix plays
    // no part.
    std::string longest(2000, 'x');
    EXPECT_EQ(fs::file_unique_id(longest.c_str()).size(), 32u);
    EXPECT_EQ(fs::file_unique_id(longest.c_str()), take(kivo::MD5String(longest.substr(0, 510).c_str())));
}

}  // namespace

// The WAV writer: the header describes 16-bit integer PCM, and after every append the file on disk is a
// complete WAV of everything appended so far (read back while the writer still holds it open, as a killed
// recorder would leave it); a cut leaves the first samples and nothing after them; odd data is padded on
// close; a file that cannot be made gives the system's reason.
#include "audio/wav_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <vector>

#include "sound_server.h"
#include "support/temp_dir.h"

namespace {

std::vector<std::uint8_t> readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::uint32_t u32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 |
           static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

std::uint16_t u16(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

std::string text(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return std::string(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                       bytes.begin() + static_cast<std::ptrdiff_t>(at + 4));
}

// What soxi says about the file: one field per option.
std::string soxi(const std::string& option, const std::filesystem::path& path) {
    return host_test::trimmed(host_test::runProgram({"soxi", option, path.string()}).output);
}

TEST(WavWriter, EveryAppendLeavesACompleteFileOfWhatWasAppended) {
    host_test::TempDir folder;
    const std::filesystem::path path = folder.path() / "voice.wav";
    host::WavWriter writer;
    ASSERT_EQ(writer.open(path.string(), {1, 11025, 16}), std::nullopt);

    std::vector<std::uint8_t> header = readFile(path);
    ASSERT_EQ(header.size(), 44u);
    EXPECT_EQ(text(header, 0), "RIFF");
    EXPECT_EQ(u32(header, 4), 36u);
    EXPECT_EQ(text(header, 8), "WAVE");
    EXPECT_EQ(text(header, 12), "fmt ");
    EXPECT_EQ(u32(header, 16), 16u);
    EXPECT_EQ(u16(header, 20), 1u) << "integer PCM";
    EXPECT_EQ(u16(header, 22), 1u);
    EXPECT_EQ(u32(header, 24), 11025u);
    EXPECT_EQ(u32(header, 28), 22050u);
    EXPECT_EQ(u16(header, 32), 2u);
    EXPECT_EQ(u16(header, 34), 16u);
    EXPECT_EQ(text(header, 36), "data");
    EXPECT_EQ(u32(header, 40), 0u);

    // A ramp, so that the bytes on disk can be compared with what was appended.
    std::vector<std::uint8_t> appended;
    for (const std::size_t size : {2205u * 2, 2u, 11025u * 2}) {
        std::vector<std::uint8_t> block(size);
        for (std::size_t i = 0; i < size; ++i)
            block[i] = static_cast<std::uint8_t>(appended.size() + i);
        ASSERT_TRUE(writer.append(block.data(), block.size())) << writer.error();
        appended.insert(appended.end(), block.begin(), block.end());

        // Read while the writer holds the file, as after a kill.
        const std::vector<std::uint8_t> file = readFile(path);
        ASSERT_EQ(file.size(), 44 + appended.size());
        EXPECT_EQ(u32(file, 4), 36 + appended.size());
        EXPECT_EQ(u32(file, 40), appended.size());
        EXPECT_TRUE(std::equal(appended.begin(), appended.end(), file.begin() + 44));
        EXPECT_EQ(soxi("-s", path), std::to_string(appended.size() / 2)) << "samples as sox reads them";
    }
    writer.close();
    EXPECT_EQ(soxi("-t", path), "wav");
    EXPECT_EQ(soxi("-r", path), "11025");
    EXPECT_EQ(soxi("-c", path), "1");
    EXPECT_EQ(soxi("-b", path), "16");
    EXPECT_EQ(soxi("-e", path), "Signed Integer PCM");
}

// A recording stopped after its moment cuts the samples of the time since: the file keeps the first ones and
// reads as exactly that many, and what comes next is appended after them.
TEST(WavWriter, ACutKeepsTheFirstSamplesAndTheFileGoesOnFromThere) {
    host_test::TempDir folder;
    const std::filesystem::path path = folder.path() / "cut.wav";
    host::WavWriter writer;
    ASSERT_EQ(writer.open(path.string(), {1, 11025, 16}), std::nullopt);
    std::vector<std::uint8_t> ramp(4000);
    for (std::size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = static_cast<std::uint8_t>(i);
    ASSERT_TRUE(writer.append(ramp.data(), ramp.size()));
    const struct {
        std::uint32_t to;
        std::uint32_t after;  // data bytes afterwards
    } cuts[] = {{5000, 4000}, {4000, 4000}, {1500, 1500}, {0, 0}};
    for (const auto& cut : cuts) {
        SCOPED_TRACE(cut.to);
        EXPECT_TRUE(writer.cut(cut.to));
        EXPECT_EQ(writer.dataBytes(), cut.after);
        const std::vector<std::uint8_t> file = readFile(path);
        ASSERT_EQ(file.size(), 44u + cut.after);
        EXPECT_EQ(u32(file, 40), cut.after);
        EXPECT_EQ(u32(file, 4), 36u + cut.after);
        EXPECT_TRUE(std::equal(file.begin() + 44, file.end(), ramp.begin()));
        EXPECT_EQ(soxi("-s", path), std::to_string(cut.after / 2));
    }
    ASSERT_TRUE(writer.append(ramp.data(), 6));
    writer.close();
    const std::vector<std::uint8_t> file = readFile(path);
    ASSERT_EQ(file.size(), 44u + 6u);
    EXPECT_TRUE(std::equal(file.begin() + 44, file.end(), ramp.begin()));
}

TEST(WavWriter, OddDataIsPaddedWhenTheFileIsClosed) {
    host_test::TempDir folder;
    const std::filesystem::path path = folder.path() / "odd.wav";
    host::WavWriter writer;
    ASSERT_EQ(writer.open(path.string(), {1, 8000, 8}), std::nullopt);
    const std::uint8_t samples[] = {128, 129, 130};
    ASSERT_TRUE(writer.append(samples, sizeof samples));
    writer.close();
    const std::vector<std::uint8_t> file = readFile(path);
    ASSERT_EQ(file.size(), 44u + 4u);
    EXPECT_EQ(u32(file, 40), 3u) << "the data size leaves the pad out";
    EXPECT_EQ(u32(file, 4), 36u + 4u) << "the RIFF size counts it";
    EXPECT_EQ(file.back(), 0u);
    EXPECT_FALSE(writer.isOpen());
}

TEST(WavWriter, AFileThatCannotBeMadeGivesTheSystemsReason) {
    host_test::TempDir folder;
    host::WavWriter writer;
    const std::optional<std::string> missingFolder =
        writer.open((folder.path() / "missing" / "voice.wav").string(), {});
    ASSERT_TRUE(missingFolder.has_value());
    EXPECT_EQ(*missingFolder, "No such file or directory");
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "missing"));
    EXPECT_FALSE(writer.isOpen());

    // A full disk refuses even the header.
    const std::optional<std::string> full = writer.open("/dev/full", {});
    ASSERT_TRUE(full.has_value());
    EXPECT_EQ(*full, "No space left on device");
    EXPECT_FALSE(writer.isOpen());
    const std::uint8_t sample[2] = {};
    EXPECT_FALSE(writer.append(sample, sizeof sample));
}

}  // namespace

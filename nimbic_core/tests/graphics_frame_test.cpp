/*
 * Checks how a GraphicsFrame lays out its planes, copies pixels from outside memory and hands its
 * block over in a move. A table of formats drives the layout test, and the remaining tests each
 * build small frames of their own. The planes lie in one block that starts at plane(0), so that
 * address serves both as the base for plane offsets and as the identity of a picture after a move.
 * Writes past a block and double frees show up reliably only when the tests run under
 * AddressSanitizer.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "graphics/graphics_frame.h"

namespace {

// Expected layout of one format and size. Strides are in bytes, offsets count from plane 0, and an
// absent plane has stride 0 and offset -1.
struct LayoutCase {
    GraphicsFormatInternal format;
    uint32_t width;
    uint32_t height;
    uint32_t strides[4];
    int64_t offsets[4];  // -1: plane absent
    uint64_t size;
};

class FrameLayoutTest : public testing::TestWithParam<LayoutCase> {};

TEST_P(FrameLayoutTest, PlanesAndStridesFollowTheFormat) {
    const LayoutCase& c = GetParam();
    GraphicsFrame frame(c.format, c.width, c.height);
    ASSERT_FALSE(frame.empty());
    EXPECT_EQ(frame.format(), c.format);
    EXPECT_EQ(frame.width(), c.width);
    EXPECT_EQ(frame.height(), c.height);
    EXPECT_EQ(frame.size(), c.size);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(frame.stride(i), c.strides[i]) << "plane " << i;
        if (c.offsets[i] < 0) {
            EXPECT_EQ(frame.plane(i), nullptr) << "plane " << i;
        } else {
            // Comparing distances rather than addresses also shows that the planes share one
            // block.
            EXPECT_EQ(frame.plane(i) - frame.plane(0), c.offsets[i]) << "plane " << i;
        }
    }
    // The whole block is writable (ASan checks the bounds).
    memset(frame.plane(0), 0x5a, frame.size());
}

// Sizes are the plane bytes rounded up to a multiple of 64. I420 at 6x4 has 24 luma bytes and two
// chroma planes of 3 x 2 = 6, so V starts at 24 + 6 = 30 and the 36 bytes become 64. At 1280x720
// the sum 1382400 is already a multiple and stays as it is.
INSTANTIATE_TEST_SUITE_P(
    Formats, FrameLayoutTest,
    testing::Values(
        LayoutCase{GRAPHICS_FORMAT_RGBA, 6, 4, {24, 0, 0, 0}, {0, -1, -1, -1}, 128},
        LayoutCase{GRAPHICS_FORMAT_BGRA, 6, 4, {24, 0, 0, 0}, {0, -1, -1, -1}, 128},
        LayoutCase{GRAPHICS_FORMAT_R8, 6, 4, {6, 0, 0, 0}, {0, -1, -1, -1}, 64},
        LayoutCase{GRAPHICS_FORMAT_RG8, 6, 4, {12, 0, 0, 0}, {0, -1, -1, -1}, 64},
        LayoutCase{GRAPHICS_FORMAT_RGBA16, 6, 4, {48, 0, 0, 0}, {0, -1, -1, -1}, 192},
        LayoutCase{GRAPHICS_FORMAT_NV12, 6, 4, {6, 6, 0, 0}, {0, 24, -1, -1}, 64},
        LayoutCase{GRAPHICS_FORMAT_I420, 6, 4, {6, 3, 3, 0}, {0, 24, 30, -1}, 64},
        LayoutCase{GRAPHICS_FORMAT_NV12_2, 6, 4, {6, 6, 0, 0}, {0, 24, -1, -1}, 64},
        LayoutCase{
            GRAPHICS_FORMAT_I420, 1280, 720, {1280, 640, 640, 0}, {0, 921600, 921600 + 230400, -1}, 1382400},
        LayoutCase{GRAPHICS_FORMAT_NV12, 1280, 720, {1280, 1280, 0, 0}, {0, 921600, -1, -1}, 1382400}));

TEST(GraphicsFrameTest, UnknownFormatsGiveEmptyFrames) {
    const uint8_t source[400] = {};
    const uint8_t* planes[4] = {source, nullptr, nullptr, nullptr};
    const uint32_t strides[4] = {40, 0, 0, 0};
    // Codes that name no usable format must leave the frame in the same state as a default one,
    // with format NONE and stride 0.
    for (uint32_t code : {0u, 9u, 100u}) {
        GraphicsFrame frame(static_cast<GraphicsFormatInternal>(code), 10, 10);
        EXPECT_TRUE(frame.empty()) << code;
        EXPECT_EQ(frame.format(), GRAPHICS_FORMAT_NONE);
        EXPECT_EQ(frame.stride(0), 0u);
        // The source is valid, 10 rows of 40 bytes in a 400-byte array, so only the empty
        // destination can stop the copy.
        frame.Copy(planes, strides, GRAPHICS_FORMAT_RGBA, 10, 10);  // nothing to copy into
        EXPECT_TRUE(frame.empty());
    }
    EXPECT_TRUE(GraphicsFrame().empty());
    EXPECT_TRUE(GraphicsFrame(GRAPHICS_FORMAT_RGBA, 0, 10).empty());
}

TEST(GraphicsFrameTest, CopyTakesOneFrameRowFromEachSourceRow) {
    const uint32_t width = 100;
    const uint32_t height = 3;
    std::vector<uint8_t> source(1000 * height);
    // The pattern restarts at 0 every 1000 bytes. A copy that ignored the source stride would
    // start row 1 at byte 400, which holds 400 - 251 = 149 instead of 0.
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = static_cast<uint8_t>(i % 1000 % 251);
    const uint8_t* planes[4] = {source.data(), nullptr, nullptr, nullptr};
    const uint32_t strides[4] = {1000, 0, 0, 0};

    GraphicsFrame frame(planes, strides, GRAPHICS_FORMAT_RGBA, width, height);
    ASSERT_FALSE(frame.empty());
    ASSERT_EQ(frame.stride(0), 400u);
    for (uint32_t row = 0; row < height; ++row) {
        EXPECT_EQ(memcmp(frame.plane(0) + row * 400, source.data() + row * 1000, 400), 0) << row;
    }

    // A source with more rows than the frame never writes past the frame.
    GraphicsFrame small(GRAPHICS_FORMAT_R8, 4, 2);
    const uint32_t tall_strides[4] = {4, 0, 0, 0};
    // The 100 rows of 4 bytes fit in the 3000-byte source, so reading is in bounds and the frame's
    // own height of 2 must limit the copy to 8 bytes.
    small.Copy(planes, tall_strides, GRAPHICS_FORMAT_R8, 4, 100);
    EXPECT_EQ(memcmp(small.plane(0), source.data(), 8), 0);
}

TEST(GraphicsFrameTest, MultiPlaneFormatsAreNotCopied) {
    std::vector<uint8_t> luma(16, 200);
    const uint8_t* planes[4] = {luma.data(), luma.data(), nullptr, nullptr};
    const uint32_t strides[4] = {4, 4, 0, 0};
    GraphicsFrame frame(GRAPHICS_FORMAT_NV12, 4, 4);
    // Fills the frame with a value the source doesn't contain, so a copied first byte would read
    // 200 instead of 7.
    memset(frame.plane(0), 7, frame.size());
    frame.Copy(planes, strides, GRAPHICS_FORMAT_NV12, 4, 4);
    EXPECT_EQ(frame.plane(0)[0], 7);
}

TEST(GraphicsFrameTest, MovesExchangePictures) {
    GraphicsFrame a(GRAPHICS_FORMAT_RGBA, 2, 2);
    GraphicsFrame b(GRAPHICS_FORMAT_I420, 4, 4);
    const uint8_t* block_a = a.plane(0);
    const uint8_t* block_b = b.plane(0);

    // Move assignment swaps the two frames: the pointers show that the blocks changed hands
    // without a pixel copy, and format travels with its block.
    b = std::move(a);
    EXPECT_EQ(b.plane(0), block_a);
    EXPECT_EQ(b.format(), GRAPHICS_FORMAT_RGBA);
    EXPECT_EQ(a.plane(0), block_b);  // NOLINT(bugprone-use-after-move): the source holds b's former picture
    EXPECT_EQ(a.format(), GRAPHICS_FORMAT_I420);

    // Move construction has no former picture to give back, so the source ends up empty here,
    // unlike after the assignment above.
    GraphicsFrame c(std::move(b));
    EXPECT_EQ(c.plane(0), block_a);
    EXPECT_TRUE(b.empty());  // NOLINT(bugprone-use-after-move)

    GraphicsFrame& self = c;
    // Moves the frame onto itself through the reference; it must keep its block and not free it.
    c = std::move(self);
    EXPECT_EQ(c.plane(0), block_a);
    // Destroying a, b and c frees each block once (checked by ASan).
}

}  // namespace

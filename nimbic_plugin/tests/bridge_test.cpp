// The pixel-buffer bridge: flipping into 64-byte rows, front/back hand-over, refused pictures, notices to
// the registrar that never run inside the publish, and a publisher racing a fetcher.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "embedder/run_loop.h"
#include "embedder/texture_registrar.h"
#include "toolkit_teture_bridge.h"

namespace {

using embedder::PixelBuffer;

// height rows of width pixels, rows stride bytes apart; pixel bytes encode (row, column, channel) and the
// padding after each row is 0xee, which must never reach a published picture.
std::vector<std::uint8_t> sourceRows(int width, int height, int stride) {
    // The padding value goes in first and the loop then overwrites only the width * 4 pixel bytes
    // of each row, so whatever lies between rows stays 0xee. The last row is padded too: 4 x 3
    // with stride 20 gives 60 bytes, although a picture needs only 56 of them.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(stride) * height, 0xee);
    // Values wrap at 256: row 1 starts at 31, and row 6, byte 131 of the 33 x 7 shape is 317,
    // stored as 61.
    for (int row = 0; row < height; ++row)
        for (int byte = 0; byte < width * 4; ++byte)
            bytes[static_cast<std::size_t>(row) * stride + byte] = static_cast<std::uint8_t>(row * 31 + byte);
    return bytes;
}

struct FlipCase {
    int width;
    int height;
    int stride;
};

class BridgeFlip : public ::testing::TestWithParam<FlipCase> {};

TEST_P(BridgeFlip, RowsAreFlippedIntoRowsAlignedTo64Bytes) {
    const auto [width, height, stride] = GetParam();
    const std::vector<std::uint8_t> source = sourceRows(width, height, stride);
    // Without a registrar the bridge is unregistered and the publish answers false even on
    // success, so its result is not checked here; the fetched picture is the evidence.
    auto bridge = ToolkitTetureBridge::create(nullptr);
    bridge->markFrameAvaliableRaw(source.data(), static_cast<std::int64_t>(source.size()), width, height,
                                  stride);
    std::shared_ptr<const PixelBuffer> frame = bridge->copyPixelBuffer();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->width, width);
    EXPECT_EQ(frame->height, height);
    // Any multiple of 64 that holds a row passes. A 17-pixel row has 68 bytes, so its stride must
    // be at least 128.
    EXPECT_GE(frame->stride, width * 4);
    EXPECT_EQ(frame->stride % 64, 0);
    // This has to stop the test on failure, since the loop below computes raw pointers up to the
    // last row.
    ASSERT_GE(frame->bytes.size(), static_cast<std::size_t>(frame->stride) * height);
    for (int row = 0; row < height; ++row) {
        // With 3 x 4 and stride 20, published row 0 is compared with source offset 60 and row 3
        // with offset 0.
        const std::uint8_t* expected = source.data() + static_cast<std::size_t>(height - 1 - row) * stride;
        const std::uint8_t* actual = frame->bytes.data() + static_cast<std::size_t>(row) * frame->stride;
        ASSERT_EQ(std::vector<std::uint8_t>(actual, actual + width * 4),
                  std::vector<std::uint8_t>(expected, expected + width * 4))
            << "row " << row;
    }
}

// The shapes cover tight and padded sources (stride 12 and 20 for the same 3 x 4), a row that
// fills 64 bytes exactly (16 pixels), one that just exceeds them (17 pixels, 68 bytes), and a
// source stride of 200 that is itself no multiple of 64.
INSTANTIATE_TEST_SUITE_P(Shapes, BridgeFlip,
                         ::testing::Values(FlipCase{2, 2, 8}, FlipCase{1, 1, 4}, FlipCase{3, 4, 12},
                                           FlipCase{3, 4, 20}, FlipCase{17, 5, 68}, FlipCase{16, 3, 64},
                                           FlipCase{33, 7, 200}));

TEST(Bridge, TwoByTwoRowsAAndBComeOutAsBThenA) {
    // Row A first in memory, then row B; stride 8.
    const std::vector<std::uint8_t> source = {1, 2, 3, 4, 5, 6, 7, 8, 11, 12, 13, 14, 15, 16, 17, 18};
    auto bridge = ToolkitTetureBridge::create(nullptr);
    bridge->markFrameAvaliableRaw(source.data(), 16, 2, 2, 8);
    std::shared_ptr<const PixelBuffer> frame = bridge->copyPixelBuffer();
    ASSERT_TRUE(frame);
    // Two pixels take 8 bytes, rounded up to 64, which is why the second row is looked for at
    // offset 64.
    ASSERT_EQ(frame->stride, 64);
    EXPECT_EQ(std::vector<std::uint8_t>(frame->bytes.begin(), frame->bytes.begin() + 8),
              std::vector<std::uint8_t>(source.begin() + 8, source.end()));
    EXPECT_EQ(std::vector<std::uint8_t>(frame->bytes.begin() + 64, frame->bytes.begin() + 72),
              std::vector<std::uint8_t>(source.begin(), source.begin() + 8));
}

TEST(Bridge, FrontAndBackHandOver) {
    auto bridge = ToolkitTetureBridge::create(nullptr);
    EXPECT_EQ(bridge->copyPixelBuffer(), nullptr);  // nothing published yet

    // Both sources hold identical bytes, so the second publish is told apart by its size of 3 x 1,
    // not by its content.
    const std::vector<std::uint8_t> first = sourceRows(4, 2, 16);
    const std::vector<std::uint8_t> second = sourceRows(4, 2, 16);
    // Unregistered: answers false, yet the picture becomes the back buffer and is fetched.
    EXPECT_FALSE(bridge->markFrameAvaliableRaw(first.data(), 32, 4, 2, 16));
    std::shared_ptr<const PixelBuffer> fetched = bridge->copyPixelBuffer();
    ASSERT_TRUE(fetched);
    // Without a newer publish every fetch answers the same buffer, each with its own reference.
    std::shared_ptr<const PixelBuffer> again = bridge->copyPixelBuffer();
    EXPECT_EQ(again, fetched);
    // The three references are the two held here and the bridge's own; a bridge that gave its
    // buffer away on a fetch would have nothing left to answer the next one with.
    EXPECT_GE(fetched.use_count(), 3);

    // Two publishes without a fetch: the next fetch answers the second; the first is never shown.
    bridge->markFrameAvaliableRaw(first.data(), 32, 4, 2, 16);
    // A buffer longer than the picture is accepted: 3 x 1 needs 12 bytes and 32 are offered.
    bridge->markFrameAvaliableRaw(second.data(), 32, 3, 1, 16);
    std::shared_ptr<const PixelBuffer> newest = bridge->copyPixelBuffer();
    ASSERT_TRUE(newest);
    // The earlier picture is still held here, so its address cannot be reused; a different pointer
    // means the publish did not write into a buffer a reader still has.
    EXPECT_NE(newest, fetched);
    EXPECT_EQ(newest->width, 3);
    EXPECT_EQ(newest->height, 1);
}

// Marks "use the needed size" in the table. The case for a negative length therefore uses -5,
// because -1 would be replaced by 56.
constexpr std::int64_t kOwnSize = -1;

struct RefusedCase {
    const char* name;
    std::int64_t len;  // kOwnSize: the 56 bytes the picture needs
    int width;
    int height;
    int stride;
    bool nullBuffer;
};

class BridgeRefuses : public ::testing::TestWithParam<RefusedCase> {};

// A 4 x 3 source with stride 20 needs 20 * 2 + 16 = 56 bytes.
TEST_P(BridgeRefuses, PicturesOutsideTheBufferAnswerFalseAndChangeNothing) {
    const RefusedCase& c = GetParam();
    auto bridge = ToolkitTetureBridge::create(nullptr);
    const std::vector<std::uint8_t> good = sourceRows(4, 3, 20);
    bridge->markFrameAvaliableRaw(good.data(), 56, 4, 3, 20);
    // Kept as the reference: a refused call must leave this very buffer as the one that is
    // fetched.
    std::shared_ptr<const PixelBuffer> before = bridge->copyPixelBuffer();
    ASSERT_TRUE(before);

    // Exactly the bytes the case claims, on the heap, so a read past them is caught by ASan.
    const std::int64_t len = c.len == kOwnSize ? 56 : c.len;
    // A negative length is raised to 0 before the cast; -5 converted directly would become an
    // enormous size.
    const std::size_t size = static_cast<std::size_t>(std::max<std::int64_t>(len, 0));
    std::vector<std::uint8_t> block(good.begin(), good.begin() + std::min<std::size_t>(size, good.size()));
    block.resize(size, 0);
    const std::uint8_t* buffer = c.nullBuffer ? nullptr : block.data();
    // An unregistered bridge answers false for an accepted picture as well, so the pointer
    // comparison at the end is what proves the refusal.
    EXPECT_FALSE(bridge->markFrameAvaliableRaw(buffer, len, c.width, c.height, c.stride));
    // The span overload takes its length from the block, so the negative-length case arrives here
    // as an empty span. The null case is left out because the block itself is not null.
    if (!c.nullBuffer) {
        EXPECT_FALSE(
            bridge->markFrameAvaliable(std::span<const std::uint8_t>(block), c.width, c.height, c.stride));
    }
    EXPECT_EQ(bridge->copyPixelBuffer(), before);
}

// Each case spoils one argument of the valid 4 x 3 picture. Stride 15 is one byte less than the 16
// a row needs. The huge height needs 20 * (2^30 - 1) + 16 = 21474836476 bytes; in 32-bit
// arithmetic that wraps to -4 and would slip under a length of 56.
INSTANTIATE_TEST_SUITE_P(Cases, BridgeRefuses,
                         ::testing::Values(RefusedCase{"short_by_one", 55, 4, 3, 20, false},
                                           RefusedCase{"empty", 0, 4, 3, 20, false},
                                           RefusedCase{"negative_length", -5, 4, 3, 20, false},
                                           RefusedCase{"zero_width", kOwnSize, 0, 3, 20, false},
                                           RefusedCase{"zero_height", kOwnSize, 4, 0, 20, false},
                                           RefusedCase{"negative_width", kOwnSize, -4, 3, 20, false},
                                           RefusedCase{"negative_height", kOwnSize, 4, -3, 20, false},
                                           RefusedCase{"overlapping_rows", kOwnSize, 4, 3, 15, false},
                                           RefusedCase{"negative_stride", kOwnSize, 4, 3, -20, false},
                                           RefusedCase{"huge_height", kOwnSize, 4, 1 << 30, 20, false},
                                           RefusedCase{"null_buffer", kOwnSize, 4, 3, 20, true}),
                         [](const ::testing::TestParamInfo<RefusedCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(Bridge, ByteBlockOfExactlyTheNeededSizeIsPublished) {
    // The last row needs no padding: 20 * 2 + 16 bytes, nothing more.
    const std::vector<std::uint8_t> rows = sourceRows(4, 3, 20);
    const std::vector<std::uint8_t> block(rows.begin(), rows.begin() + 56);
    auto bridge = ToolkitTetureBridge::create(nullptr);
    EXPECT_FALSE(bridge->markFrameAvaliable(block, 4, 3, 20));  // false: not registered
    std::shared_ptr<const PixelBuffer> frame = bridge->copyPixelBuffer();
    ASSERT_TRUE(frame);
    // Row 2 begins at 20 * 2 = 40, so source bytes 40 to 55 become bytes 0 to 15 of the picture.
    EXPECT_EQ(frame->bytes[0], block[40]);  // the last source row is the top row
    EXPECT_EQ(frame->bytes[15], block[55]);
}

TEST(Bridge, RegisteredBridgeAnnouncesFramesAfterThePublishReturns) {
    auto loop = embedder::RunLoop::create();
    embedder::TextureRegistrar registrar(loop);
    auto bridge = ToolkitTetureBridge::create(&registrar);
    ASSERT_GE(bridge->textureId(), 1);
    EXPECT_EQ(registrar.texture(bridge->textureId()), bridge);

    // Declared outside the tasks because the callbacks capture these by reference and run later,
    // inside run().
    std::shared_ptr<const PixelBuffer> seen;
    int notices = 0;
    loop->post([&] {
        registrar.addFrameListener(bridge->textureId(), [&] {
            ++notices;
            seen = bridge->copyPixelBuffer();
            loop->quit();
        });
        // These rows are gone once the task ends, before the notice is delivered, so the fetched
        // picture cannot depend on the caller's memory.
        const std::vector<std::uint8_t> rows = sourceRows(5, 2, 20);
        EXPECT_TRUE(bridge->markFrameAvaliableRaw(rows.data(), 40, 5, 2, 20));
        EXPECT_EQ(notices, 0);  // the notice is posted, never run inside the publish
    });
    // Ends the loop if no notice arrives, so that a missing notice fails the count below instead
    // of hanging the test.
    loop->postDelayed(std::chrono::seconds(5), [&] { loop->quit(); });
    loop->run();
    EXPECT_EQ(notices, 1);
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->width, 5);
    loop->shutdown();
}

TEST(Bridge, DestructionWritesDeinit) {
    ::testing::internal::CaptureStdout();
    // With no registrar to hold a second reference, resetting the returned pointer destroys the
    // bridge at once, while the output is still being captured.
    ToolkitTetureBridge::create(nullptr).reset();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "deinit\n\n");
}

TEST(Bridge, APublisherRacingAFetcherOnlyEverHandsOutWholeNewerFrames) {
    // Staying below 256 keeps the numbers from wrapping, which would look like a step backwards.
    // Number 0 is never published, so it can stand for "nothing seen yet".
    constexpr int kFrames = 250;  // frame numbers fit one byte
    constexpr int kWidth = 24;
    constexpr int kHeight = 8;
    auto bridge = ToolkitTetureBridge::create(nullptr);
    std::atomic<bool> done{false};
    std::thread publisher([&] {
        // The same memory is refilled for every frame, so a publish that kept a pointer to it
        // instead of copying would show up as a torn or wrong picture.
        std::vector<std::uint8_t> rows(kWidth * 4 * kHeight);
        for (int frame = 1; frame <= kFrames; ++frame) {
            std::fill(rows.begin(), rows.end(), static_cast<std::uint8_t>(frame));
            bridge->markFrameAvaliableRaw(rows.data(), static_cast<std::int64_t>(rows.size()), kWidth,
                                          kHeight, kWidth * 4);
        }
        done = true;
    });
    int last = 0;
    bool torn = false;
    bool backwards = false;
    int distinct = 0;
    for (bool finished = false; !finished;) {
        // The flag must be read before the fetch. Once it reads true, all publishes are over and
        // the fetch that follows has to answer frame 250; read after the fetch, it could end the
        // loop with an older frame.
        finished = done;  // one more fetch after the publisher is through
        std::shared_ptr<const PixelBuffer> frame = bridge->copyPixelBuffer();
        // Continuing still evaluates the loop condition, so an empty answer on the last round ends
        // the loop too.
        if (!frame) continue;
        // Every byte of a frame carries its number, so comparing all 8 * 96 visible bytes with the
        // first one reveals a mix of two frames.
        const int number = frame->bytes[0];
        for (int row = 0; row < kHeight; ++row)
            for (int byte = 0; byte < kWidth * 4; ++byte)
                torn = torn || frame->bytes[static_cast<std::size_t>(row) * frame->stride + byte] != number;
        // Equal numbers are allowed, since fetches without a newer publish answer the same
        // picture.
        backwards = backwards || number < last;
        distinct += number != last;
        last = number;
    }
    // Join comes before the checks, and nothing in the loop returns early: destroying a thread
    // that is still joinable would terminate the process.
    publisher.join();
    EXPECT_FALSE(torn);
    EXPECT_FALSE(backwards);
    // Scheduling may let the fetcher see only the final frame, so one distinct number is all that
    // can be demanded.
    EXPECT_GE(distinct, 1);
    EXPECT_EQ(last, kFrames);
}

}  // namespace

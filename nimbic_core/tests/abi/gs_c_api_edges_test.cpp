// The graphics families of libnimbic_export.so at their edges, through the C interface as the UI binds
// it: texture strides and buffers that end at a page, an item listed by two scenes, a texture on two
// units, output pools across restarts, sizes beyond the GL limits, odd NV12 sizes, and outputs that
// belong to the thread that started them.

#include <sys/mman.h>

#include <condition_variable>
#include <functional>
#include <thread>

#include "gs_c_api_harness.h"

namespace {

// `size` bytes that end exactly where an inaccessible page begins: a read past them faults.
class GuardedBytes {
  public:
    explicit GuardedBytes(size_t size) {
        const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        span_ = ((size + page - 1) / page + 1) * page;
        void* base = mmap(nullptr, span_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        base_ = base == MAP_FAILED ? nullptr : static_cast<uint8_t*>(base);
        if (base_) mprotect(base_ + span_ - page, page, PROT_NONE);
        data_ = base_ ? base_ + span_ - page - size : nullptr;
    }
    ~GuardedBytes() {
        if (base_) munmap(base_, span_);
    }
    GuardedBytes(const GuardedBytes&) = delete;
    GuardedBytes& operator=(const GuardedBytes&) = delete;

    uint8_t* data() const { return data_; }

  private:
    uint8_t* base_ = nullptr;
    uint8_t* data_ = nullptr;
    size_t span_ = 0;
};

// The kilobytes of address space the process holds.
long VmSizeKiB() {
    FILE* status = std::fopen("/proc/self/status", "r");
    if (!status) return -1;
    char line[256];
    long kib = -1;
    while (std::fgets(line, sizeof(line), status)) {
        if (std::sscanf(line, "VmSize: %ld kB", &kib) == 1) break;
    }
    std::fclose(status);
    return kib;
}

// The luma limited-range BT.709 gives an opaque grey of level v.
int GreyLuma(int v) {
    return static_cast<int>(std::lround(16.0 + v * 219.0 / 255.0));
}

class GsCApiEdgesTest : public GsCApiTest {
  protected:
    // A scene of that size holding one item that fills it, showing `texture`; the scene holds the item.
    void* FilledScene(uint32_t width, uint32_t height, void* texture) {
        void* scene = api_.createGsScene(width, height);
        void* item = TexturedItem(static_cast<float>(width), static_cast<float>(height), texture);
        api_.gsSceneAddItem(scene, item);
        api_.destroyGsItem(item);
        return scene;
    }
};

struct StrideCase {
    uint32_t width, height, stride;
};

class GsCApiStrideTest : public GsCApiEdgesTest, public ::testing::WithParamInterface<StrideCase> {};

// Every pixel of a picture with a distinct grey comes back where it was, whatever the row stride (padded,
// not a multiple of 4), and the upload reads nothing past the picture's last pixel: the buffer ends at an
// inaccessible page.
TEST_P(GsCApiStrideTest, UploadsExactlyThePictureAtItsPitch) {
    const StrideCase& c = GetParam();
    const size_t size = size_t{c.stride} * (c.height - 1) + size_t{c.width} * 4;
    GuardedBytes bytes(size);
    ASSERT_NE(bytes.data(), nullptr);
    std::memset(bytes.data(), 0x11, size);  // padding: a dark grey that no pixel has
    auto level = [&](uint32_t row, uint32_t col) { return 40 + 10 * static_cast<int>(row * c.width + col); };
    for (uint32_t row = 0; row < c.height; ++row) {
        for (uint32_t col = 0; col < c.width; ++col) {
            uint8_t* p = bytes.data() + size_t{row} * c.stride + size_t{col} * 4;
            p[0] = p[1] = p[2] = static_cast<uint8_t>(level(row, col));
            p[3] = 255;
        }
    }
    void* texture = api_.createGsTexture(bytes.data(), c.stride, 0, c.width, c.height);
    textures_.push_back(texture);
    void* scene = FilledScene(c.width, c.height, texture);
    const Nv12 frame = RenderNv12(scene, c.width, c.height);
    api_.destroyGsScene(scene);
    ASSERT_EQ(frame.height, c.height);
    int wrong = 0;
    for (uint32_t row = 0; row < c.height; ++row) {
        for (uint32_t col = 0; col < c.width; ++col)
            wrong += std::abs(frame.Y(row, col) - GreyLuma(level(row, col))) > 2;
    }
    EXPECT_EQ(wrong, 0) << "of " << c.width * c.height << " pixels";
}

INSTANTIATE_TEST_SUITE_P(Strides, GsCApiStrideTest,
                         ::testing::Values(StrideCase{4, 4, 16}, StrideCase{4, 4, 19}, StrideCase{4, 4, 64},
                                           StrideCase{3, 5, 13}, StrideCase{3, 5, 12}, StrideCase{6, 2, 25}));

// An item listed by two scenes is drawn in each at that scene's size, and the scene that listed it last
// may go first: the other one still draws it (under ASan: without touching the scene that went).
TEST_F(GsCApiEdgesTest, ItemInTwoScenesDrawsAtEachScenesSize) {
    void* big = api_.createGsScene(64, 64);
    void* small = api_.createGsScene(32, 32);
    void* item = TexturedItem(32, 32, Solid(2, 2, kWhite));
    api_.gsSceneAddItem(big, item);
    api_.gsSceneAddItem(small, item);

    auto white_rows = [&](void* scene, uint32_t side) {
        const Nv12 frame = RenderNv12(scene, side, side);
        int first = -1;
        int last = -1;
        for (uint32_t row = 0; row < frame.height; ++row) {
            if (frame.Y(row, side / 2) > 200) {
                if (first < 0) first = static_cast<int>(row);
                last = static_cast<int>(row);
            }
        }
        return std::make_pair(first, last);
    };
    EXPECT_EQ(white_rows(big, 64), std::make_pair(16, 47));  // 32 x 32 in the middle of 64 x 64
    EXPECT_EQ(white_rows(small, 32), std::make_pair(0, 31));

    api_.destroyGsScene(small);  // the scene that listed the item last goes
    EXPECT_EQ(white_rows(big, 64), std::make_pair(16, 47));
    api_.gsSceneRemoveItem(big, item);
    EXPECT_EQ(white_rows(big, 64), std::make_pair(-1, -1));
    api_.destroyGsItem(item);
    api_.destroyGsScene(big);
}

// A texture bound on two units by one item leaves neither unit holding it: the next item, which has no
// picture, samples nothing (black), not the first item's texture.
TEST_F(GsCApiEdgesTest, TextureOnTwoUnitsIsReleasedFromBoth) {
    const int second_units[] = {1, 2, 3};
    for (const int unit : second_units) {
        SCOPED_TRACE(unit);
        void* scene = api_.createGsScene(32, 16);
        void* red = Solid(2, 2, kRed);
        void* pictured = api_.createGsItem(16, 16);
        void* slots[4] = {red, nullptr, nullptr, nullptr};
        slots[unit] = red;
        api_.gsItemSetTexture(pictured, slots);
        api_.gsItemSetShader(pictured, "rgba");
        api_.gsItemSetPos(pictured, -8, 0);
        void* bare = api_.createGsItem(16, 16);
        api_.gsItemSetShader(bare, "rgba");
        api_.gsItemSetPos(bare, 8, 0);
        api_.gsSceneAddItem(scene, pictured);
        api_.gsSceneAddItem(scene, bare);
        const Nv12 frame = RenderNv12(scene, 32, 16);
        ASSERT_EQ(frame.height, 16u);
        EXPECT_NEAR(frame.Y(8, 4), 63, 2);  // red
        EXPECT_EQ(frame.Y(8, 28), 16);      // black
        api_.destroyGsItem(pictured);
        api_.destroyGsItem(bare);
        api_.destroyGsScene(scene);
    }
}

// Stopping and starting an export's output again and again keeps its memory: the pool is filled once.
TEST_F(GsCApiEdgesTest, RestartingAnOutputKeepsItsPool) {
    void* scene = FilledScene(1920, 1080, Solid(2, 2, kWhite));
    void* output = api_.createGsOutputRaw(scene, 1920, 1080);
    ASSERT_TRUE(api_.gsOutputRawStart(output, &OnFrame));
    api_.gsDeviceOutputFrame(0, 1);
    api_.gsOutputRawStop(output);
    const long before = VmSizeKiB();
    ASSERT_GT(before, 0);
    for (int cycle = 0; cycle < 40; ++cycle) {
        ASSERT_TRUE(api_.gsOutputRawStart(output, &OnFrame));
        api_.gsOutputRawStop(output);
    }
    const long growth_kib = VmSizeKiB() - before;
    // One 1080p NV12 frame is 3 MiB; 40 restarts that each added a pool would hold hundreds of MiB.
    EXPECT_LT(growth_kib, 64 * 1024);
    ASSERT_TRUE(api_.gsOutputRawStart(output, &OnFrame));
    api_.gsDeviceOutputFrame(33333, 1);
    EXPECT_EQ(g_frames.size(), 2u);
    EXPECT_NEAR(g_frames.back().Y(540, 960), 235, 1);
    api_.destroyGsOutputRaw(output);
    api_.destroyGsScene(scene);
}

// Requests beyond what GL can make answer "no object" (null, or nothing changed) with one log line each,
// instead of crashing in Mesa or throwing across the C boundary.
TEST_F(GsCApiEdgesTest, HostileSizesMakeNoObject) {
    NB_FN(void*, createGsOutputSurface, void*, void*, uint32_t, uint32_t);
    void* scene = api_.createGsScene(64, 36);
    void* view = api_.createGsView(64, 36, nullptr, nullptr);
    struct Request {
        const char* what;
        std::function<void*()> make;
    };
    const Request requests[] = {
        {"createGsOutputRaw", [&] { return api_.createGsOutputRaw(scene, 65537, 65536); }},
        {"createGsOutputRaw", [&] { return api_.createGsOutputRaw(scene, 64, 1u << 20); }},
        {"createGsOutputSurface", [&] { return createGsOutputSurface(scene, nullptr, 1u << 16, 64); }},
        {"createGsScene", [&] { return api_.createGsScene(65536, 16); }},
        {"createGsView", [&] { return api_.createGsView(16, 70000, nullptr, nullptr); }},
        {"createGsFilter", [&] { return api_.createGsFilter(1u << 20, 1); }},
        {"createGsConstantBuffer", [&] { return api_.createGsConstantBuffer(0xffffffffu); }},
        {"createGsConstantBuffer", [&] { return api_.createGsConstantBuffer(1u << 20); }},
    };
    for (const Request& request : requests) {
        const size_t lines = g_log.Count();
        EXPECT_EQ(request.make(), nullptr) << request.what;
        EXPECT_EQ(g_log.Count(), lines + 1) << request.what;
        EXPECT_TRUE(g_log.Has(10, request.what));
    }

    const size_t lines = g_log.Count();
    api_.gsViewSetSize(view, 1u << 17, 36);
    EXPECT_EQ(g_log.Count(), lines + 1);
    uint32_t w = 0;
    uint32_t h = 0;
    api_.gsViewGetSize(view, &w, &h);
    EXPECT_EQ(w, 64u);
    EXPECT_EQ(h, 36u);

    // A texture handle is never null; one too large holds no texture.
    const uint8_t pixel[4] = {1, 2, 3, 4};
    void* texture = api_.createGsTexture(pixel, 4, 0, 1u << 16, 1);
    ASSERT_NE(texture, nullptr);
    EXPECT_FALSE(api_.gsTextureBindShaderResource(texture, 0));
    api_.destroyGsTexture(texture);

    // Sizes within the limits still make objects.
    void* buffer = api_.createGsConstantBuffer(1024);
    EXPECT_NE(buffer, nullptr);
    api_.destroyGsConstantBuffer(buffer);
    api_.destroyGsView(view);
    api_.destroyGsScene(scene);
}

class GsCApiOddSizeTest : public GsCApiEdgesTest,
                          public ::testing::WithParamInterface<std::pair<uint32_t, uint32_t>> {};

// NV12 at odd sizes: the chroma plane has ceil(w/2) x ceil(h/2) pairs, every one of them filled, inside
// the frame's memory (ASan watches the copy in OnFrame).
TEST_P(GsCApiOddSizeTest, ChromaCoversTheLastRowAndColumn) {
    const auto [width, height] = GetParam();
    void* scene = FilledScene(width, height, Solid(2, 2, kRed));
    const Nv12 frame = RenderNv12(scene, width, height);
    api_.destroyGsScene(scene);
    ASSERT_EQ(frame.width, width);
    ASSERT_EQ(frame.height, height);
    const uint32_t chroma_w = (width + 1) / 2;
    const uint32_t chroma_h = (height + 1) / 2;
    EXPECT_GE(frame.stride_uv, static_cast<int32_t>(2 * chroma_w));
    int wrong = 0;
    for (uint32_t row = 0; row < height; ++row) {
        for (uint32_t col = 0; col < width; ++col)
            wrong += std::abs(frame.Y(row, col) - 63) > 2;
    }
    for (uint32_t row = 0; row < chroma_h; ++row) {
        for (uint32_t col = 0; col < chroma_w; ++col)
            wrong += std::abs(frame.U(row, col) - 102) > 2 || std::abs(frame.V(row, col) - 240) > 2;
    }
    EXPECT_EQ(wrong, 0);
}

INSTANTIATE_TEST_SUITE_P(Sizes, GsCApiOddSizeTest,
                         ::testing::Values(std::make_pair(5u, 3u), std::make_pair(7u, 7u),
                                           std::make_pair(6u, 5u), std::make_pair(1u, 1u),
                                           std::make_pair(33u, 17u)));

std::thread::id g_delivered_on;

void OnFrameRecordingThread(const uint8_t* y, int32_t stride_y, const uint8_t* uv, int32_t stride_uv,
                            uint32_t width, uint32_t height, int64_t pts) {
    g_delivered_on = std::this_thread::get_id();
    OnFrame(y, stride_y, uv, stride_uv, width, height, pts);
}

// Steps taken in turn by two threads: each waits for its turn, runs it, and hands over.
class Turns {
  public:
    void Wait(int turn) {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return turn_ == turn; });
    }
    void Pass() {
        std::lock_guard<std::mutex> lock(mutex_);
        ++turn_;
        changed_.notify_all();
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int turn_ = 0;
};

// An output belongs to the thread that started it: another thread's output step (the preview's) neither
// renders nor delivers it; its own thread's step (the export's) does, once.
TEST_F(GsCApiEdgesTest, OutputStepsRunOnlyTheCallingThreadsOutputs) {
    NB_FN(bool, gsDeviceInitThreadContext, void);
    NB_FN(void, gsDeviceUninitThreadContext, void);
    void* scene = FilledScene(64, 36, Solid(2, 2, kWhite));
    void* output = api_.createGsOutputRaw(scene, 64, 36);
    Turns turns;
    bool started = false;
    std::thread::id exporter;
    std::thread exporting([&] {
        exporter = std::this_thread::get_id();
        gsDeviceInitThreadContext();
        started = api_.gsOutputRawStart(output, &OnFrameRecordingThread);
        turns.Pass();  // 0 -> 1: the preview's step
        turns.Wait(2);
        api_.gsDeviceHandleFilter();
        api_.gsDeviceOutputFrame(33333, 1);
        gsDeviceUninitThreadContext();
    });
    turns.Wait(1);
    ASSERT_TRUE(started);
    api_.gsDeviceHandleFilter();
    api_.gsDeviceOutputFrame(0, 1);
    EXPECT_TRUE(g_frames.empty());
    turns.Pass();  // 1 -> 2: the export's step
    exporting.join();
    ASSERT_EQ(g_frames.size(), 1u);
    EXPECT_EQ(g_frames[0].pts, 33333);
    EXPECT_EQ(g_delivered_on, exporter);
    EXPECT_NEAR(g_frames[0].Y(18, 32), 235, 1);

    // Started again here, the output is this thread's.
    ASSERT_TRUE(api_.gsOutputRawStart(output, &OnFrameRecordingThread));
    api_.gsDeviceOutputFrame(66666, 1);
    ASSERT_EQ(g_frames.size(), 2u);
    EXPECT_EQ(g_delivered_on, std::this_thread::get_id());
    api_.destroyGsOutputRaw(output);
    api_.destroyGsScene(scene);
}

}  // namespace

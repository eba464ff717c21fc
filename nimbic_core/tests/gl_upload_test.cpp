// Picture uploads on the real EGL device, read back byte for byte from the texture's storage: the rows
// reversed at any height and stride (across the bands an upload works in), uploads that replace the whole
// picture, and released picture textures whose storage the next picture of the same format and size takes.

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "gl_test_support.h"
#include "graphics/opengl/gl_texture_recycler.h"
#include "recording_logger.h"

namespace {

constexpr uint8_t kPadding = 0xee;

unsigned BytesPerPixel(GraphicsFormatInternal format) {
    return format == GRAPHICS_FORMAT_RGBA ? 4 : format == GRAPHICS_FORMAT_RG8 ? 2 : 1;
}

GLenum GLFormatOf(GraphicsFormatInternal format) {
    return format == GRAPHICS_FORMAT_RGBA ? GL_RGBA : format == GRAPHICS_FORMAT_RG8 ? GL_RG : GL_RED;
}

// A picture whose every byte says where it is (and which picture it is), rows `stride` apart, the padding
// after each row filled with kPadding.
std::vector<uint8_t> Picture(unsigned row_bytes, unsigned height, unsigned stride, unsigned seed) {
    std::vector<uint8_t> bytes(static_cast<size_t>(stride) * height, kPadding);
    for (unsigned r = 0; r < height; ++r) {
        for (unsigned b = 0; b < row_bytes; ++b)
            bytes[static_cast<size_t>(r) * stride + b] = static_cast<uint8_t>(r * 7 + b * 3 + seed * 101);
    }
    return bytes;
}

// Level 0 of a texture as GL stores it: rows bottom first (row 0 is t = 0), tightly packed.
std::vector<uint8_t> Storage(GraphicsContextGL* context, GraphicsTexture* texture) {
    auto* gl = static_cast<GraphicsTextureGL*>(texture);
    std::vector<uint8_t> bytes(static_cast<size_t>(gl->width()) * gl->height() * BytesPerPixel(gl->format()));
    MutexLocker<GraphicsContextImpl> lock(context);
    GLContextBinding binding(context);
    if (!binding.ok()) return {};
    glBindTexture(GL_TEXTURE_2D, gl->texture());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GLFormatOf(gl->format()), GL_UNSIGNED_BYTE, bytes.data());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glBindTexture(GL_TEXTURE_2D, 0);
    return bytes;
}

// Texture row i must hold picture row height - 1 - i; the padding never reaches the texture.
void ExpectFlipped(const std::vector<uint8_t>& storage, const std::vector<uint8_t>& picture,
                   unsigned row_bytes, unsigned height, unsigned stride) {
    ASSERT_EQ(storage.size(), static_cast<size_t>(row_bytes) * height);
    for (unsigned i = 0; i < height; ++i) {
        const uint8_t* want = &picture[static_cast<size_t>(height - 1 - i) * stride];
        const uint8_t* got = &storage[static_cast<size_t>(i) * row_bytes];
        ASSERT_EQ(0, std::memcmp(got, want, row_bytes)) << "texture row " << i << " of " << height;
    }
}

class UploadTest : public ::testing::Test {
  protected:
    void SetUp() override {
        device_ = gltest::MakeDevice();
        ASSERT_TRUE(device_) << "no EGL context on this machine";
    }
    GraphicsContextGL* context() { return device_->context(); }
    GLTextureRecycler& recycler() { return context()->texture_recycler(); }
    bool IsTexture(unsigned name) {
        MutexLocker<GraphicsContextImpl> lock(context());
        GLContextBinding binding(context());
        return binding.ok() && glIsTexture(name) == GL_TRUE;
    }
    std::unique_ptr<GraphicsTexture> Uploaded(GraphicsFormatInternal format, unsigned w, unsigned h,
                                              const std::vector<uint8_t>& bytes, unsigned stride) {
        std::unique_ptr<GraphicsTexture> texture(device_->CreateTexture(format, w, h));
        EXPECT_TRUE(texture);
        if (texture) texture->Update(bytes.data(), stride);
        return texture;
    }
    static unsigned Name(const std::unique_ptr<GraphicsTexture>& texture) {
        return static_cast<GraphicsTextureGL*>(texture.get())->texture();
    }

    std::unique_ptr<GraphicsDeviceEGL> device_;
};

struct UploadCase {
    GraphicsFormatInternal format;
    unsigned width;
    unsigned height;
    unsigned stride;
};

class UploadFlipTest : public UploadTest, public ::testing::WithParamInterface<UploadCase> {};

// Heights of one row, of one band, and of several bands with a partial last one (a band is 128 KiB of
// rows); strides tight, padded, and not a multiple of 4; rows handed over top first and bottom first.
TEST_P(UploadFlipTest, RowsComeReversedWithoutPadding) {
    ScopedRecordingLogger log;
    const UploadCase c = GetParam();
    const unsigned row_bytes = c.width * BytesPerPixel(c.format);
    const auto picture = Picture(row_bytes, c.height, c.stride, 1);
    auto texture = Uploaded(c.format, c.width, c.height, picture, c.stride);
    ASSERT_TRUE(texture);
    ExpectFlipped(Storage(context(), texture.get()), picture, row_bytes, c.height, c.stride);
    // The same picture handed over bottom row first (copied by GL as it stands where the stride is whole
    // pixels, through staging otherwise) makes the same texture.
    std::vector<uint8_t> bottom_first(picture.size());
    for (unsigned r = 0; r < c.height; ++r)
        std::copy_n(&picture[static_cast<size_t>(c.height - 1 - r) * c.stride], c.stride,
                    &bottom_first[static_cast<size_t>(r) * c.stride]);
    std::unique_ptr<GraphicsTexture> second(device_->CreateTexture(c.format, c.width, c.height));
    ASSERT_TRUE(second);
    second->Update(bottom_first.data(), c.stride, GraphicsRowOrder::BottomFirst);
    ExpectFlipped(Storage(context(), second.get()), picture, row_bytes, c.height, c.stride);
    for (const auto& [level, text] : log->lines())
        EXPECT_LT(level, Logger::Level::Warn) << text;
}

INSTANTIATE_TEST_SUITE_P(Sizes, UploadFlipTest,
                         ::testing::Values(UploadCase{GRAPHICS_FORMAT_R8, 7, 1, 9},
                                           UploadCase{GRAPHICS_FORMAT_RG8, 3, 2, 8},
                                           UploadCase{GRAPHICS_FORMAT_R8, 1000, 400, 1024},
                                           UploadCase{GRAPHICS_FORMAT_R8, 960, 540, 960},
                                           UploadCase{GRAPHICS_FORMAT_RGBA, 700, 101, 2803},
                                           UploadCase{GRAPHICS_FORMAT_RG8, 1001, 333, 2005}));

// A second upload replaces every byte of the first in the storage the first one allocated; a texture that
// takes over a released texture's storage shows its own picture only, at both sides of a band boundary,
// and a texture without a picture never takes kept storage (it would show another texture's picture).
TEST_F(UploadTest, UploadsReplaceTheWholePictureAlsoInReusedStorage) {
    constexpr unsigned kW = 1000, kH = 300, kStride = 1008;
    const auto first = Picture(kW, kH, kStride, 1);
    const auto second = Picture(kW, kH, kStride, 2);
    auto texture = Uploaded(GRAPHICS_FORMAT_R8, kW, kH, first, kStride);
    ASSERT_TRUE(texture);
    ExpectFlipped(Storage(context(), texture.get()), first, kW, kH, kStride);
    texture->Update(second.data(), kStride);
    ExpectFlipped(Storage(context(), texture.get()), second, kW, kH, kStride);

    const unsigned released = Name(texture);
    texture.reset();
    EXPECT_EQ(recycler().size(), 1u);
    EXPECT_EQ(recycler().bytes(), size_t{kW} * kH);

    // Another size or format does not fit the kept storage; an empty texture leaves it alone.
    auto wider = Uploaded(GRAPHICS_FORMAT_R8, kW + 1, kH, Picture(kW + 1, kH, kW + 1, 3), kW + 1);
    auto other = Uploaded(GRAPHICS_FORMAT_RG8, kW / 2, kH, first, kStride);
    std::unique_ptr<GraphicsTexture> empty(device_->CreateTexture(GRAPHICS_FORMAT_R8, kW, kH));
    ASSERT_TRUE(wider && other && empty);
    EXPECT_NE(Name(wider), released);
    EXPECT_NE(Name(other), released);
    EXPECT_NE(Name(empty), released);
    EXPECT_EQ(recycler().size(), 1u);

    // The empty texture's first picture takes it.
    const auto third = Picture(kW, kH, kStride, 3);
    empty->Update(third.data(), kStride);
    EXPECT_EQ(Name(empty), released);
    EXPECT_EQ(recycler().size(), 0u);
    ExpectFlipped(Storage(context(), empty.get()), third, kW, kH, kStride);

    // A texture made from a picture takes kept storage too.
    empty.reset();
    const uint8_t* planes[1] = {first.data()};
    const uint32_t strides[1] = {kStride};
    std::unique_ptr<GraphicsTexture> framed(
        device_->CreateTexture(GraphicsFrame(planes, strides, GRAPHICS_FORMAT_R8, kW, kH)));
    ASSERT_TRUE(framed);
    EXPECT_EQ(Name(framed), released);
    ExpectFlipped(Storage(context(), framed.get()), first, kW, kH, kStride);
}

// Only pictures with storage that no unit holds are kept: a texture still bound on a unit, one that never
// received a picture, and render targets are deleted as before. A texture bound on a unit before its first
// picture keeps its own name, which the unit holds.
TEST_F(UploadTest, KeepsOnlyUnboundPictureTexturesWithStorage) {
    const auto picture = Picture(16 * 4, 8, 16 * 4, 1);
    auto kept = Uploaded(GRAPHICS_FORMAT_RGBA, 16, 8, picture, 16 * 4);
    ASSERT_TRUE(kept);
    const unsigned kept_name = Name(kept);
    kept.reset();
    ASSERT_EQ(recycler().size(), 1u);
    std::unique_ptr<GraphicsTexture> early(device_->CreateTexture(GRAPHICS_FORMAT_RGBA, 16, 8));
    ASSERT_TRUE(early);
    const unsigned early_name = Name(early);
    {
        MutexLocker<GraphicsContextImpl> lock(context());
        GLContextBinding binding(context());
        ASSERT_TRUE(early->BindShaderResource(1));
        early->Update(picture.data(), 16 * 4);
        EXPECT_EQ(Name(early), early_name);
        early->ReleaseShaderResource();
    }
    EXPECT_EQ(recycler().size(), 1u);
    ExpectFlipped(Storage(context(), early.get()), picture, 16 * 4, 8, 16 * 4);
    early.reset();  // unbound, with storage: kept beside the first
    EXPECT_EQ(recycler().size(), 2u);
    {
        MutexLocker<GraphicsContextImpl> lock(context());
        GLContextBinding binding(context());
        recycler().Clear();
    }
    EXPECT_FALSE(IsTexture(kept_name));
    EXPECT_FALSE(IsTexture(early_name));

    auto bound = Uploaded(GRAPHICS_FORMAT_RGBA, 16, 8, picture, 16 * 4);
    auto empty = std::unique_ptr<GraphicsTexture>(device_->CreateTexture(GRAPHICS_FORMAT_RGBA, 16, 8));
    auto bgra = Uploaded(GRAPHICS_FORMAT_BGRA, 16, 8, picture, 16 * 4);
    std::unique_ptr<GraphicsScene> scene(device_->CreateScene(16, 8));
    ASSERT_TRUE(bound && empty && bgra && scene);
    {
        MutexLocker<GraphicsContextImpl> lock(context());
        GLContextBinding binding(context());
        ASSERT_TRUE(bound->BindShaderResource(2));
    }
    const unsigned names[] = {Name(bound), Name(empty), Name(bgra)};
    const unsigned target = static_cast<GraphicsTextureGL*>(scene->texture())->texture();
    {
        MutexLocker<GraphicsContextImpl> lock(context());  // a frame step destroying what it bound
        GLContextBinding binding(context());
        bound.reset();
    }
    empty.reset();
    bgra.reset();
    scene.reset();
    EXPECT_EQ(recycler().size(), 0u);
    for (unsigned name : names)
        EXPECT_FALSE(IsTexture(name)) << name;
    EXPECT_FALSE(IsTexture(target));
}

// The hand-off the host makes: a decoder thread uploads pictures while the UI thread still holds earlier
// ones and releases them later, so released storage goes from the UI thread to the decoder's next upload.
// A texture whose storage were handed out while held would show a later picture than its own.
TEST_F(UploadTest, StoragePassesFromTheReleasingThreadToTheNextUpload) {
    ScopedRecordingLogger log;
    constexpr unsigned kW = 320, kH = 180;
    constexpr unsigned kPictures = 60;
    constexpr size_t kHeld = 3;  // pictures in flight between the threads, as a player holds a few
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::pair<unsigned, std::unique_ptr<GraphicsTexture>>> handed;  // guarded by mutex
    std::thread decoder([&] {                                                  // decoder thread
        for (unsigned n = 0; n < kPictures; ++n) {
            const auto picture = Picture(kW, kH, kW, n);
            std::unique_ptr<GraphicsTexture> texture(device_->CreateTexture(GRAPHICS_FORMAT_R8, kW, kH));
            if (texture) texture->Update(picture.data(), kW);
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return handed.size() < kHeld; });
            handed.emplace_back(n, std::move(texture));  // decoder thread -> UI thread, under mutex
            changed.notify_all();
        }
    });
    for (unsigned n = 0; n < kPictures; ++n) {  // UI thread: hold up to kHeld, check the oldest, release it
        std::unique_ptr<GraphicsTexture> texture;
        {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return handed.size() == std::min(kHeld, size_t{kPictures - n}); });
            EXPECT_EQ(handed.front().first, n);
            texture = std::move(handed.front().second);
            handed.pop_front();
            changed.notify_all();
        }
        EXPECT_TRUE(texture);  // no early return: the decoder thread must be joined
        if (texture) ExpectFlipped(Storage(context(), texture.get()), Picture(kW, kH, kW, n), kW, kH, kW);
        texture.reset();
    }
    decoder.join();
    for (const auto& [level, text] : log->lines())
        EXPECT_LT(level, Logger::Level::Warn) << text;
}

// At most kMaxTextures names and kMaxBytes are kept, the oldest deleted first; a texture above kMaxBytes
// alone is deleted at once; Clear deletes the rest.
TEST_F(UploadTest, RecyclerKeepsItsBoundsAndDropsTheOldestFirst) {
    ScopedRecordingLogger log;
    MutexLocker<GraphicsContextImpl> lock(context());
    GLContextBinding binding(context());
    ASSERT_TRUE(binding.ok());
    GLTextureRecycler recycler;
    constexpr size_t kCount = GLTextureRecycler::kMaxTextures + 2;
    std::vector<GLuint> names(kCount);
    glGenTextures(static_cast<GLsizei>(kCount), names.data());
    for (GLuint name : names)
        glBindTexture(GL_TEXTURE_2D, name);  // a name is a texture (glIsTexture) once bound
    glBindTexture(GL_TEXTURE_2D, 0);
    for (size_t i = 0; i < kCount; ++i)
        recycler.Put(names[i], GRAPHICS_FORMAT_R8, 4, 4, 16);
    EXPECT_EQ(recycler.size(), GLTextureRecycler::kMaxTextures);
    EXPECT_FALSE(glIsTexture(names[0]));
    EXPECT_FALSE(glIsTexture(names[1]));
    EXPECT_TRUE(glIsTexture(names[2]));
    // The newest of a size comes back first.
    EXPECT_EQ(recycler.Take(GRAPHICS_FORMAT_R8, 4, 4), names[kCount - 1]);
    EXPECT_EQ(recycler.Take(GRAPHICS_FORMAT_R8, 4, 5), 0u);
    EXPECT_EQ(recycler.Take(GRAPHICS_FORMAT_RG8, 4, 4), 0u);

    // Bytes: two halves of the limit push out everything kept before them; more than the limit stays out.
    GLuint big[3];
    glGenTextures(3, big);
    for (GLuint name : big)
        glBindTexture(GL_TEXTURE_2D, name);
    glBindTexture(GL_TEXTURE_2D, 0);
    recycler.Put(big[0], GRAPHICS_FORMAT_RGBA, 1, 1, GLTextureRecycler::kMaxBytes / 2);
    recycler.Put(big[1], GRAPHICS_FORMAT_RGBA, 1, 1, GLTextureRecycler::kMaxBytes / 2);
    EXPECT_EQ(recycler.size(), 2u);
    EXPECT_EQ(recycler.bytes(), GLTextureRecycler::kMaxBytes);
    for (size_t i = 2; i + 1 < kCount; ++i)
        EXPECT_FALSE(glIsTexture(names[i])) << i;
    recycler.Put(big[2], GRAPHICS_FORMAT_RGBA, 2, 2, GLTextureRecycler::kMaxBytes + 1);
    EXPECT_FALSE(glIsTexture(big[2]));
    EXPECT_EQ(recycler.size(), 2u);

    recycler.Clear();
    EXPECT_EQ(recycler.size(), 0u);
    EXPECT_EQ(recycler.bytes(), 0u);
    EXPECT_FALSE(glIsTexture(big[0]));
    EXPECT_FALSE(glIsTexture(big[1]));
    glDeleteTextures(1, &names[kCount - 1]);  // the one taken back
    for (const auto& [level, text] : log->lines())
        EXPECT_LT(level, Logger::Level::Warn) << text;
}

}  // namespace

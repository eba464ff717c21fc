// Picture uploads on the real EGL device, read back byte for byte from the texture's storage: the rows
// reversed at any height and stride (across the bands an upload works in), and uploads that replace the
// whole picture.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "gl_test_support.h"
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
    std::unique_ptr<GraphicsTexture> Uploaded(GraphicsFormatInternal format, unsigned w, unsigned h,
                                              const std::vector<uint8_t>& bytes, unsigned stride) {
        std::unique_ptr<GraphicsTexture> texture(device_->CreateTexture(format, w, h));
        EXPECT_TRUE(texture);
        if (texture) texture->Update(bytes.data(), stride);
        return texture;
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
// rows); strides tight, padded, and not a multiple of 4.
TEST_P(UploadFlipTest, RowsComeReversedWithoutPadding) {
    ScopedRecordingLogger log;
    const UploadCase c = GetParam();
    const unsigned row_bytes = c.width * BytesPerPixel(c.format);
    const auto picture = Picture(row_bytes, c.height, c.stride, 1);
    auto texture = Uploaded(c.format, c.width, c.height, picture, c.stride);
    ASSERT_TRUE(texture);
    ExpectFlipped(Storage(context(), texture.get()), picture, row_bytes, c.height, c.stride);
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

// A second upload replaces every byte of the first in the storage the first one specified.
TEST_F(UploadTest, UploadsReplaceTheWholePicture) {
    constexpr unsigned kW = 1000, kH = 300, kStride = 1008;
    const auto first = Picture(kW, kH, kStride, 1);
    const auto second = Picture(kW, kH, kStride, 2);
    auto texture = Uploaded(GRAPHICS_FORMAT_R8, kW, kH, first, kStride);
    ASSERT_TRUE(texture);
    ExpectFlipped(Storage(context(), texture.get()), first, kW, kH, kStride);
    texture->Update(second.data(), kStride);
    ExpectFlipped(Storage(context(), texture.get()), second, kW, kH, kStride);
}

}  // namespace

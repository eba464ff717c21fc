#include "graphics/gs_item_toolkit.h"

#include <cmath>
#include <utility>

#include "graphics/gs_context_default.h"
#include "graphics/gs_scene.h"
#include "graphics/gs_texture.h"
#include "graphics/gs_texture_binder.h"
#include "graphics/mutex_locker.h"
#include "graphics/slice_record.h"

namespace {

GsTexture* TextureOf(const scoped_refptr<GsTextureWrapper>& wrapper) {
    return wrapper ? wrapper->texture() : nullptr;
}

bool Whole(float value) {
    return std::floor(value) == value;
}

// The picture lies 1:1 on the target: unturned, its drawn size its texture's (uncropped), its corner on a
// pixel corner, and the target's units its pixels. Each target pixel centre then meets a texel centre, where
// bilinear filtering reads that one texel: sampling the nearest texel gives the same picture for a quarter
// of the reads.
bool PlacedOneToOne(const gs_transform& transform, const gs_vec2& crop, GsTexture* texture,
                    const gs_vec2& space, uint32_t viewport_width, uint32_t viewport_height) {
    if (!texture || transform.rotation != 0.0f) return false;
    const auto width = static_cast<float>(texture->width());
    const auto height = static_cast<float>(texture->height());
    if (width <= 0.0f || height <= 0.0f || transform.size.x != width || transform.size.y != height)
        return false;
    const bool uncropped = crop.x <= 0.0f || crop.y <= 0.0f || (crop.x == width && crop.y == height);
    if (!uncropped || space.x != static_cast<float>(viewport_width) ||
        space.y != static_cast<float>(viewport_height))
        return false;
    return Whole(0.5f * (space.x - width) + transform.pos.x) &&
           Whole(0.5f * (space.y - height) + transform.pos.y);
}

}  // namespace

GsItemToolkit::GsItemToolkit(float width, float height) : GsItem(width, height) {}

// Detached first (no tick reaches a half-destroyed item); releases the constant buffer and textures after
// the lock, then the GsItem part runs.
GsItemToolkit::~GsItemToolkit() {
    DetachForDestruction();
    scoped_refptr<GsConstantBufferWrapper> buffer;
    scoped_refptr<GsTextureWrapper> textures[4];
    MutexLocker<Mutex> lock(mutex_);
    buffer.swap(buffer_);
    for (int i = 0; i < 4; ++i)
        textures[i].swap(textures_[i]);
}

void GsItemToolkit::SetShader(const char* name) {
    MutexLocker<Mutex> lock(mutex_);
    shader_ = name ? name : "";
}

void GsItemToolkit::SetTexture(GsTextureWrapper* const textures[4]) {
    scoped_refptr<GsTextureWrapper> incoming[4];
    for (int i = 0; i < 4; ++i)
        incoming[i] = textures ? textures[i] : nullptr;
    {
        MutexLocker<Mutex> lock(mutex_);
        for (int i = 0; i < 4; ++i)
            textures_[i].swap(incoming[i]);
    }
    // `incoming` now holds the old references, released here after the lock.
}

void GsItemToolkit::SetConstantBuffer(GsConstantBufferWrapper* buffer) {
    scoped_refptr<GsConstantBufferWrapper> incoming(buffer);
    MutexLocker<Mutex> lock(mutex_);
    buffer_.swap(incoming);
    // The old reference is released after the locker (declared later, destroyed first).
}

void GsItemToolkit::SetCropSize(const gs_vec2& size) {
    MutexLocker<Mutex> lock(mutex_);
    crop_size_ = size;
}

void GsItemToolkit::Draw() {
    GsScene* scene = this->scene();
    if (scene) DrawInScene(*scene);
}

void GsItemToolkit::DrawInScene(const GsScene& scene) {
    if (!draw_enabled()) return;
    uint32_t width = 0;
    uint32_t height = 0;
    scene.draw_size(&width, &height);
    DrawInto(gs_vec2{static_cast<float>(scene.width()), static_cast<float>(scene.height())}, width, height);
}

gs_vec2 GsItemToolkit::DrawSize(const gs_vec2& crop, GsTextureWrapper* texture0) const {
    gs_vec2 size = this->size();
    if (!is_keep_aspect()) return size;
    float aspect = 0.0f;
    GsTexture* texture = texture0 ? texture0->texture() : nullptr;
    if (crop.x > 0.0f && crop.y > 0.0f) {
        aspect = crop.x / crop.y;
    } else if (texture && texture->width() > 0 && texture->height() > 0) {
        aspect = static_cast<float>(texture->width()) / static_cast<float>(texture->height());
    } else {
        return size;
    }
    if (aspect > size.x / size.y) return gs_vec2{size.x, size.x / aspect};
    return gs_vec2{size.y * aspect, size.y};
}

void GsItemToolkit::Draw(int32_t width, int32_t height) {
    DrawInto(gs_vec2{static_cast<float>(width), static_cast<float>(height)}, static_cast<uint32_t>(width),
             static_cast<uint32_t>(height));
}

void GsItemToolkit::DrawInto(const gs_vec2& space, uint32_t viewport_width, uint32_t viewport_height) {
    std::string shader;
    scoped_refptr<GsTextureWrapper> textures[4];
    scoped_refptr<GsConstantBufferWrapper> buffer;
    gs_vec2 crop;
    {
        MutexLocker<Mutex> lock(mutex_);
        if (shader_.empty()) return;
        shader = shader_;
        for (int i = 0; i < 4; ++i)
            textures[i] = textures_[i];
        buffer = buffer_;
        crop = crop_size_;
    }
    const gs_transform transform(pos(), DrawSize(crop, textures[0].get()), rotation());
    GsContextDefault::SetViewport(0, 0, viewport_width, viewport_height);
    const bool exact =
        PlacedOneToOne(transform, crop, TextureOf(textures[0]), space, viewport_width, viewport_height);
    GsTextureBinder binder(
        TextureOf(textures[0]), TextureOf(textures[1]), TextureOf(textures[2]), TextureOf(textures[3]),
        exact ? GsTextureBinder::FirstUnit::kExact : GsTextureBinder::FirstUnit::kFiltered);
    if (!GsContextDefault::BindShader(shader.c_str())) return;
    const bool buffer_bound = buffer && buffer->Bind(0);
    // Drawn without blending when the program's output is opaque wherever it lands: the same pixels, and
    // llvmpipe neither reads the ground nor, where the quad covers a whole tile, shades what lies under it.
    // Without a bound record the block may read another item's buffer, so only a bound one counts.
    SliceRecord record{};
    GsTexture* const picture = TextureOf(textures[0]);
    const bool opaque =
        buffer_bound && buffer->Read(&record, sizeof(record)) &&
        SliceDrawsOpaque(shader, &record, picture ? picture->width() : 0, picture ? picture->height() : 0);
    if (opaque) {
        GsContextDefault::DrawOpaqueRect(transform, space);
    } else {
        GsContextDefault::DrawRect(transform, space);
    }
    if (buffer_bound) buffer->Unbind();
    GsContextDefault::UnbindShader();
}

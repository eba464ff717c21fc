#include "graphics/gs_item_toolkit.h"

#include <cmath>
#include <utility>

#include "graphics/graphics_texture_array.h"
#include "graphics/gs_context_default.h"
#include "graphics/gs_scene.h"
#include "graphics/gs_texture.h"
#include "graphics/mutex_locker.h"
#include "graphics/slice_record.h"

namespace {

GsTexture* TextureOf(const scoped_refptr<GsTextureWrapper>& wrapper) {
    return wrapper ? wrapper->texture() : nullptr;
}

GraphicsTexture* EngineTexture(GsTexture* texture) {
    return texture ? texture->impl() : nullptr;
}

bool Whole(float value) {
    return std::floor(value) == value;
}

// The units among `candidates` (bit i: unit i, sampled at the quad's own coordinate) whose texture lies
// texel for pixel on the target: the quad unturned, its drawn size the texture's, its corner on a pixel
// corner, and the target's units its pixels. Each target pixel centre then meets a texel centre, where
// bilinear filtering reads that one texel: the nearest texel gives the same picture for a quarter of the
// reads. A half-size chroma plane stays filtered.
unsigned UnitsPlacedOneToOne(unsigned candidates, const gs_transform& transform,
                             GraphicsTexture* const textures[4], const gs_vec2& space,
                             uint32_t viewport_width, uint32_t viewport_height) {
    if (candidates == 0 || transform.rotation != 0.0f || space.x != static_cast<float>(viewport_width) ||
        space.y != static_cast<float>(viewport_height))
        return 0;
    if (!Whole(0.5f * (space.x - transform.size.x) + transform.pos.x) ||
        !Whole(0.5f * (space.y - transform.size.y) + transform.pos.y))
        return 0;
    unsigned exact = 0;
    for (unsigned i = 0; i < 4; ++i) {
        const GraphicsTexture* texture = textures[i];
        if (!((candidates >> i) & 1u) || !texture || texture->width() == 0 || texture->height() == 0)
            continue;
        if (static_cast<float>(texture->width()) == transform.size.x &&
            static_cast<float>(texture->height()) == transform.size.y)
            exact |= 1u << i;
    }
    return exact;
}

// A pixel on the quad's edge is covered at its centre as the rasteriser snaps it, up to a fraction of a pixel
// outside the quad, where the picture coordinate runs past the quad's own by that fraction over the quad's
// side: beyond the slice programs' slack of 1e-4 on a side of a few pixels, so they draw transparent black
// there, which only blending turns into the ground. Quads under this side in target pixels stay blended.
constexpr float kMinOpaqueSide = 64.0f;

bool LargeEnoughToDrawOpaque(const gs_transform& transform, const gs_vec2& space, uint32_t viewport_width,
                             uint32_t viewport_height) {
    if (!(space.x > 0.0f) || !(space.y > 0.0f)) return false;
    const float w = std::abs(transform.size.x) * static_cast<float>(viewport_width) / space.x;
    const float h = std::abs(transform.size.y) * static_cast<float>(viewport_height) / space.y;
    return w >= kMinOpaqueSide && h >= kMinOpaqueSide;
}

// Whether the quad covers every pixel of a space of `space` pixels: unturned and reaching each edge, up to
// a quarter of a pixel (the first pixel centres lie half a pixel inside), and no more than kMaxCoverScale
// times the space across: llvmpipe drops half of a quad some 10^8 times its target's size, and draws
// nothing of an infinite one.
bool CoversSpace(const gs_transform& transform, const gs_vec2& space) {
    if (transform.rotation != 0.0f) return false;
    constexpr float kSlack = 0.25f;
    constexpr float kMaxCoverScale = 1024.0f;
    const float half_w = 0.5f * std::abs(transform.size.x);
    const float half_h = 0.5f * std::abs(transform.size.y);
    if (!(half_w <= kMaxCoverScale * space.x) || !(half_h <= kMaxCoverScale * space.y)) return false;
    return transform.pos.x - half_w <= kSlack - 0.5f * space.x &&
           transform.pos.x + half_w >= 0.5f * space.x - kSlack &&
           transform.pos.y - half_h <= kSlack - 0.5f * space.y &&
           transform.pos.y + half_h >= 0.5f * space.y - kSlack;
}

// Everything that places a slice's texels on the target's pixels, byte for byte: two draws with the same key
// sample the same texels with the same weights.
std::string DrawKey(const std::string& program, const gs_transform& transform, const gs_vec2& space,
                    uint32_t viewport_width, uint32_t viewport_height, const SliceRecord& record) {
    const float placement[7] = {transform.pos.x,    transform.pos.y, transform.size.x, transform.size.y,
                                transform.rotation, space.x,         space.y};
    const uint32_t viewport[2] = {viewport_width, viewport_height};
    std::string key = program;
    key.push_back('\0');
    key.append(reinterpret_cast<const char*>(placement), sizeof placement);
    key.append(reinterpret_cast<const char*>(viewport), sizeof viewport);
    key.append(reinterpret_cast<const char*>(&record), sizeof record);
    return key;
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

bool GsItemToolkit::DrawInSceneIfCovering(const GsScene& scene) {
    if (!draw_enabled()) return false;
    uint32_t width = 0;
    uint32_t height = 0;
    scene.draw_size(&width, &height);
    return DrawInto(gs_vec2{static_cast<float>(scene.width()), static_cast<float>(scene.height())}, width,
                    height, DrawWhen::kCovering);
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

bool GsItemToolkit::DrawInto(const gs_vec2& space, uint32_t viewport_width, uint32_t viewport_height,
                             DrawWhen when) {
    std::string shader;
    scoped_refptr<GsTextureWrapper> textures[4];
    scoped_refptr<GsConstantBufferWrapper> buffer;
    gs_vec2 crop;
    {
        MutexLocker<Mutex> lock(mutex_);
        if (shader_.empty()) return false;
        shader = shader_;
        for (int i = 0; i < 4; ++i)
            textures[i] = textures_[i];
        buffer = buffer_;
        crop = crop_size_;
    }
    const gs_transform transform(pos(), DrawSize(crop, textures[0].get()), rotation());
    GsTexture* const planes[4] = {TextureOf(textures[0]), TextureOf(textures[1]), TextureOf(textures[2]),
                                  TextureOf(textures[3])};
    GraphicsTexture* units[4] = {EngineTexture(planes[0]), EngineTexture(planes[1]), EngineTexture(planes[2]),
                                 EngineTexture(planes[3])};
    const unsigned picture_w = units[0] ? units[0]->width() : 0;
    const unsigned picture_h = units[0] ? units[0]->height() : 0;
    // The record is the engine-locked copy that Bind uploads below, so it holds for the whole draw.
    SliceRecord record{};
    const bool record_read = buffer && buffer->Read(&record, sizeof(record));
    const bool opaque_once_bound = record_read && SliceDrawsOpaque(shader, &record, picture_w, picture_h) &&
                                   LargeEnoughToDrawOpaque(transform, space, viewport_width, viewport_height);
    if (when == DrawWhen::kCovering && !(units[0] && opaque_once_bound && CoversSpace(transform, space)))
        return false;
    // The item's one draw, with the given pictures on units 0 to 3, into the bound target.
    const auto draw_units = [&](GraphicsTexture* const pictures[4], GraphicsPlanePair& pair) {
        GraphicsTexture* bound_units[4] = {pictures[0], pictures[1], pictures[2], pictures[3]};
        // An I420 slice gets its U and V planes side by side in one texture, made once per picture (its
        // program then filters one texture instead of two); before the program is bound, as pairing draws.
        std::string program = shader;
        if (SliceReadsChromaPlanes(shader) && !bound_units[3] &&
            GsContextDefault::PairPlanes(bound_units[1], bound_units[2], pair)) {
            program = shader + kPairedProgramSuffix;
            bound_units[1] = pair.texture.get();
            bound_units[2] = nullptr;
        }
        GsContextDefault::SetViewport(0, 0, viewport_width, viewport_height);
        if (!GsContextDefault::BindShader(program.c_str())) {
            // Without the paired variant (a program registered without it): the three planes as they are.
            if (program == shader || !GsContextDefault::BindShader(shader.c_str())) return false;
            bound_units[1] = pictures[1];
            bound_units[2] = pictures[2];
        }
        // The record as the program reads it: only a bound one counts, as without it the block may read
        // another item's buffer.
        const bool buffer_bound = buffer && buffer->Bind(0);
        if (when == DrawWhen::kCovering && !buffer_bound) {
            GsContextDefault::UnbindShader();
            return false;
        }
        const bool record_known = buffer_bound && record_read;
        const unsigned exact = UnitsPlacedOneToOne(
            UnitsSampledAtQuadCoordinate(shader, record_known ? &record : nullptr, picture_w, picture_h),
            transform, bound_units, space, viewport_width, viewport_height);
        GraphicsTextureArray bound(bound_units[0], bound_units[1], bound_units[2], bound_units[3]);
        bound.Bind(exact);
        // Drawn without blending when the program's output is opaque wherever it lands: the same pixels, and
        // llvmpipe neither reads the ground nor, where the quad covers a whole tile, shades what lies under
        // it.
        if (buffer_bound && opaque_once_bound) {
            GsContextDefault::DrawOpaqueRect(transform, space);
        } else {
            GsContextDefault::DrawRect(transform, space);
        }
        bound.Unbind();
        if (buffer_bound) buffer->Unbind();
        GsContextDefault::UnbindShader();
        return true;
    };
    // An opaque I420 picture lying texel for pixel on the whole target is converted on the processor when
    // the engine gives the same bytes that way: the software rasteriser's pass costs several times more.
    const bool texel_for_pixel =
        when == DrawWhen::kCovering && SliceReadsChromaPlanes(shader) && units[1] && units[2] && !units[3] &&
        record_read && picture_w == viewport_width && picture_h == viewport_height &&
        (UnitsPlacedOneToOne(UnitsSampledAtQuadCoordinate(shader, &record, picture_w, picture_h), transform,
                             units, space, viewport_width, viewport_height) &
         1u) != 0;
    if (texel_for_pixel) {
        GraphicsTexture* const picture[3] = {units[0], units[1], units[2]};
        const auto draw_test = [&](GraphicsTexture* const planes[3]) {
            GraphicsPlanePair test_pair;
            GraphicsTexture* const test_units[4] = {planes[0], planes[1], planes[2], nullptr};
            return draw_units(test_units, test_pair);
        };
        if (GsContextDefault::DrawI420OnProcessor(
                picture, DrawKey(shader, transform, space, viewport_width, viewport_height, record),
                draw_test))
            return true;
    }
    return draw_units(units, pair_);
}

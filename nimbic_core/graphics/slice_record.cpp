#include "graphics/slice_record.h"

#include <cmath>

namespace {

// Programs whose picture has alpha 1 everywhere inside it.
bool OpaquePicture(std::string_view program) {
    return program == "i420_bt709" || program == "i420_bt709_plain";
}

// The units that hold a slice program's picture (bit i: unit i); 0 for other programs.
unsigned SlicePictureUnits(std::string_view program) {
    constexpr std::string_view kPlain = "_plain";
    if (program.ends_with(kPlain)) program.remove_suffix(kPlain.size());
    if (program == "i420_bt709") return 0b111u;  // Y, U, V
    if (program == "rgba_crop" || program == "bgra_crop") return 0b1u;
    return 0;
}

// How far outside 0 .. 1 a corner's coordinate may come out here, in double, where the program's float
// arithmetic still keeps every covered point inside its 1e-4 slack.
constexpr double kCornerTolerance = 1e-6;

// The picture coordinate of the quad corner q (y up, 0 or 1) as slice.v.glsl works it out.
bool CornerInside(const SliceRecord& r, double shown_w, double shown_h, double qx, double qy) {
    double origin_x = r.crop_origin[0], origin_y = r.crop_origin[1];
    double size_w = r.crop_size[0], size_h = r.crop_size[1];
    if (size_w <= 0.0 || size_h <= 0.0) {
        origin_x = origin_y = 0.0;
        size_w = shown_w;
        size_h = shown_h;
    }
    const double px = origin_x + qx * size_w - 0.5 * shown_w;
    const double py = origin_y + (1.0 - qy) * size_h - 0.5 * shown_h;
    const double c = std::cos(static_cast<double>(r.media_rotation));
    const double s = std::sin(static_cast<double>(r.media_rotation));
    const double stored_w = std::abs(c) * shown_w + std::abs(s) * shown_h;
    const double stored_h = std::abs(c) * shown_h + std::abs(s) * shown_w;
    const double nx = (c * px + s * py) / stored_w + 0.5;
    const double ny = (-s * px + c * py) / stored_h + 0.5;
    const auto inside = [](double v) { return v >= -kCornerTolerance && v <= 1.0 + kCornerTolerance; };
    return std::isfinite(nx) && std::isfinite(ny) && inside(nx) && inside(ny);
}

}  // namespace

bool SliceReadsChromaPlanes(std::string_view program) {
    return SlicePictureUnits(program) == 0b111u;
}

unsigned UnitsSampledAtQuadCoordinate(std::string_view program, const SliceRecord* record,
                                      unsigned texture_width, unsigned texture_height) {
    if (program == "rgba") return 0b1u;
    const unsigned units = SlicePictureUnits(program);
    if (units == 0 || !record || record->media_rotation != 0.0f) return 0;
    const SliceRecord& r = *record;
    // A NaN picture size reaches the program as it stands (only zero and below stand for texture 0).
    if (std::isnan(r.origin_size[0]) || std::isnan(r.origin_size[1])) return 0;
    // A zero crop size on either side means the whole picture; so does a crop of exactly the shown size.
    if (!(r.crop_size[0] > 0.0f) || !(r.crop_size[1] > 0.0f)) {
        return r.crop_size[0] <= 0.0f || r.crop_size[1] <= 0.0f ? units : 0;
    }
    float shown_w = r.origin_size[0], shown_h = r.origin_size[1];
    if (shown_w <= 0.0f || shown_h <= 0.0f) {
        shown_w = static_cast<float>(texture_width);
        shown_h = static_cast<float>(texture_height);
    }
    const bool whole = r.crop_origin[0] == 0.0f && r.crop_origin[1] == 0.0f && r.crop_size[0] == shown_w &&
                       r.crop_size[1] == shown_h;
    return whole ? units : 0;
}

bool SliceDrawsOpaque(std::string_view program, const SliceRecord* record, unsigned texture_width,
                      unsigned texture_height) {
    if (!OpaquePicture(program)) return false;
    const SliceRecord zeros{};
    const SliceRecord& r = record ? *record : zeros;
    // The alpha is 1 - clamp(transparency, 0, 1): exactly 1 only at 0 and below (NaN fails here too).
    if (!(r.transparency <= 0.0f)) return false;
    double shown_w = r.origin_size[0], shown_h = r.origin_size[1];
    if (!(shown_w > 0.0) || !(shown_h > 0.0)) {
        shown_w = texture_width;
        shown_h = texture_height;
    }
    if (!(shown_w > 0.0) || !(shown_h > 0.0)) return false;
    // The quad's coordinate is affine in its position, so the corners inside mean every point inside.
    return CornerInside(r, shown_w, shown_h, 0.0, 0.0) && CornerInside(r, shown_w, shown_h, 1.0, 0.0) &&
           CornerInside(r, shown_w, shown_h, 0.0, 1.0) && CornerInside(r, shown_w, shown_h, 1.0, 1.0);
}

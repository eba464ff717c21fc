#pragma once

#include <string_view>

// The constant record of the slice programs (i420_bt709, rgba_crop, bgra_crop and their "_plain" variants)
// byte for byte as slice.v.glsl reads it from block u_buf0; all zeros means the whole picture, unadjusted.
struct SliceRecord {
    float origin_size[2];  // displayed picture size in pixels; 0: the size of texture 0
    float crop_origin[2];  // crop left, top in displayed pixels
    float crop_size[2];    // 0: the whole picture
    float transparency;    // 0 opaque .. 1 invisible
    float contrast;
    float brightness;
    float highlight;
    float hue;
    float temperature;
    float saturation;
    float media_rotation;  // radians, clockwise as shown
};
static_assert(sizeof(SliceRecord) == 56, "the record of slice.v.glsl");

// Whether a draw of `program` with `record` (null: no buffer, which the program reads as zeros) writes
// alpha 1 with its own colour on every pixel it covers, so that blending it over its ground gives exactly
// the unblended picture. Only the I420 slice programs have an opaque picture; the record must leave it
// fully opaque, and every point of the quad must map inside the picture (the programs draw transparent
// black beyond it). `texture_width` and `texture_height` size texture 0, which stands for a zero picture
// size (0: none bound).
bool SliceDrawsOpaque(std::string_view program, const SliceRecord* record, unsigned texture_width,
                      unsigned texture_height);

// Whether `program` is an I420 slice program: its units 1 and 2 hold the U and V planes, which the engine
// may hand it paired in one texture (the "_paired" variant).
bool SliceReadsChromaPlanes(std::string_view program);

// The texture units (bit i: unit i) that `program` samples at the quad's own coordinate as it stands
// (0 .. 1 across the quad): unit 0 of the built-in "rgba", and every picture unit of a slice program whose
// record (null: unknown) neither crops nor turns its picture. Other programs, transitions among them, move
// or scale their lookups, and none of their units qualify. Texture 0 sizes a zero picture size as above.
unsigned UnitsSampledAtQuadCoordinate(std::string_view program, const SliceRecord* record,
                                      unsigned texture_width, unsigned texture_height);

#pragma once

#include <cstddef>
#include <cstdint>

// The three planes of an I420 picture in texture order (row 0 is the picture's bottom row, as the engine's
// textures hold them): Y of width x height, U and V of width/2 x height/2.
struct I420Rows {
    const uint8_t* y;
    size_t y_stride;
    const uint8_t* u;
    size_t u_stride;
    const uint8_t* v;
    size_t v_stride;
};

// The I420 slice program's picture, placed texel for pixel over a target of its own size, as Mesa's
// software rasteriser draws it, computed on the processor: luma read at each pixel; chroma filtered
// bilinearly at a quarter texel on each axis, horizontal first, each step on 8-bit values with 8-bit
// weights and rounding (a + ((b - a) * w + 128) >> 8); the limited-range BT.709 matrix in single precision,
// each product and sum rounded on its own (no fused multiply-add), clamped, scaled to bytes and rounded to
// nearest even; alpha 255. An engine checks its own driver against this (see GLI420OnProcessor) before it
// relies on it.
//
// Writes target rows [first_row, end_row) (texture order, like the planes) as B, G, R, A bytes; row n goes
// to out + (n - first_row) * out_stride. Width and height must be even and at least 2.
void BgraFromI420Rows(const I420Rows& planes, unsigned width, unsigned height, unsigned first_row,
                      unsigned end_row, uint8_t* out, size_t out_stride);

// Rows [first, end) of a plane.
struct I420RowRange {
    unsigned first = 0, end = 0;
};

// The chroma rows that BgraFromI420Rows reads for target rows [first_row, end_row) of a picture `height`
// rows high (even, at least 2): the chroma row above and below each target row's position, clamped at the
// picture's edges. Empty for no rows.
I420RowRange I420ChromaRows(unsigned height, unsigned first_row, unsigned end_row);

// BgraFromI420Rows on planes of which only a window of rows is at hand, so that a band can be converted
// from its own rows alone: planes.y's first row is luma row `luma_first`, planes.u's and planes.v's are
// chroma row `chroma_first`; they must hold luma rows [first_row, end_row) and the chroma rows
// I420ChromaRows gives for them.
void BgraFromI420Window(const I420Rows& planes, unsigned luma_first, unsigned chroma_first, unsigned width,
                        unsigned height, unsigned first_row, unsigned end_row, uint8_t* out,
                        size_t out_stride);

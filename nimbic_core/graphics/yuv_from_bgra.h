#pragma once

#include <cstdint>

// Where YuvFromBgra writes: a luma plane and two chroma planes of half size, each with its own row stride;
// the chroma samples of one row are `chroma_step` bytes apart (1 for separate planes, 2 for NV12's U, V
// pairs, whose V plane then starts one byte after its U plane).
struct YuvPlanes {
    uint8_t* y;
    uint32_t y_stride;
    uint8_t* u;
    uint32_t u_stride;
    uint8_t* v;
    uint32_t v_stride;
    unsigned chroma_step;
};

// Converts a picture of B, G, R, A bytes, rows tightly packed and bottom row first (as GL reads a render
// target back), into limited-range YUV planes, top row first. `color_vectors` holds the luma, U and V rows
// (weights of R, G, B on a 0..1 scale, then the offset). Each chroma sample is the conversion of the mean
// of its 2 x 2 pixels. Width and height must be even. Alpha is ignored: the picture is opaque.
void YuvFromBgra(const uint8_t* bgra, unsigned width, unsigned height, const float color_vectors[12],
                 const YuvPlanes& out);

// The same for output rows [first_row, end_row) only (both even, end_row at most height), so that bands of
// one picture can be converted on several threads at once; YuvFromBgra is the band of every row.
void YuvFromBgraRows(const uint8_t* bgra, unsigned width, unsigned height, const float color_vectors[12],
                     const YuvPlanes& out, unsigned first_row, unsigned end_row);

// The same rows [first_row, end_row) of a picture of `height` rows, read from `band`, which holds those rows
// only, bottom row first as GL reads them (source rows height - end_row to height - first_row - 1), so that
// a picture read back band by band needs no room for the whole.
void YuvFromBgraBand(const uint8_t* band, unsigned width, unsigned height, const float color_vectors[12],
                     const YuvPlanes& out, unsigned first_row, unsigned end_row);

// The code that converts: the portable loops, or AVX2 vector code with the same arithmetic (identical bytes).
// YuvFromBgraRows takes the fastest the processor has.
enum class YuvCode { kPortable, kAvx2 };

// Whether this build and processor can run `code`.
bool YuvCodeAvailable(YuvCode code);

// YuvFromBgraRows with the given code (the portable loops where `code` is not available).
void YuvFromBgraRowsWith(YuvCode code, const uint8_t* bgra, unsigned width, unsigned height,
                         const float color_vectors[12], const YuvPlanes& out, unsigned first_row,
                         unsigned end_row);

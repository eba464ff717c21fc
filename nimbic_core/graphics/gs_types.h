#pragma once

#include "graphics/graphics_types.h"

// Value types of the public object layer and their conversion to the engine's own. Positions are relative
// to the target centre with y growing downwards; sizes are in pixels; rotations in radians.

struct gs_vec2 {
    float x = 0.0f;
    float y = 0.0f;

    gs_vec2 operator+(const gs_vec2& o) const { return {x + o.x, y + o.y}; }
    gs_vec2 operator*(float k) const { return {x * k, y * k}; }
    operator internal_vec2() const { return {x, y}; }  // NOLINT(google-explicit-constructor)
};

struct gs_vec3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    operator internal_vec3() const { return {x, y, z}; }  // NOLINT(google-explicit-constructor)
};

struct gs_transform {
    gs_vec2 pos;
    gs_vec2 size;
    float rotation = 0.0f;

    gs_transform() = default;
    gs_transform(const gs_vec2& p, const gs_vec2& s, float r) : pos(p), size(s), rotation(r) {}
    gs_transform(const gs_vec2& p, const gs_vec2& s) : pos(p), size(s) {}
    explicit gs_transform(const gs_vec2& s) : size(s) {}

    operator internal_transform() const {  // NOLINT(google-explicit-constructor)
        return internal_transform(pos, size, rotation);
    }
};

// The vertex record of GsContext::DrawVertexArray, handed to the engine unchanged.
using GsVertex = GraphicsVertex;

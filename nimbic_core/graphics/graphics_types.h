#pragma once

// Small value types shared by the engine interfaces and the context.

struct internal_vec2 {
    float x = 0.0f;
    float y = 0.0f;
};

struct internal_vec3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    // Sum of the component products.
    float dot(const internal_vec3& o) const { return x * o.x + y * o.y + z * o.z; }
};

struct internal_vec4 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 0.0f;

    internal_vec3 xyz() const { return {x, y, z}; }
};

// A drawn rectangle: centre position relative to the target centre (y growing downwards), size in
// target pixels, rotation in radians.
struct internal_transform {
    internal_vec2 pos;
    internal_vec2 size;
    float rotation = 0.0f;

    internal_transform() = default;
    internal_transform(const internal_vec2& p, const internal_vec2& s, float r)
        : pos(p), size(s), rotation(r) {}
    explicit internal_transform(const internal_vec2& s) : size(s) {}
};

// Vertex record of DrawVertexArray (no backend draws vertex arrays).
struct GraphicsVertex {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float s = 0.0f;
    float t = 0.0f;
};

// The window a view is created on; a null native view asks for an off-screen view.
struct InternalWindowInfo {
    void* native_view = nullptr;
    // The picture is only drawn from, never read back: the backend may keep it in the memory layout it
    // draws fastest.
    bool sampled_only = false;
};

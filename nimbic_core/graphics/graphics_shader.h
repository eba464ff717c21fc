#pragma once

// One linked program of the backend, owned by the context's shader registry.
class GraphicsShader {
  public:
    virtual ~GraphicsShader() = default;
    virtual bool Bind() = 0;
};

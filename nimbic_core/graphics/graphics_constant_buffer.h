#pragma once

// A uniform buffer bound to the shader interface's "u_buf" blocks: index n feeds block "u_buf" n.
class GraphicsConstantBuffer {
  public:
    virtual ~GraphicsConstantBuffer() = default;
    virtual void Update(const void* data, unsigned size) = 0;
    virtual bool Bind(int index) = 0;
    virtual void Unbind() = 0;
    // Copies the first `size` bytes the next draw reads into `out`; false when the buffer keeps no copy or
    // is smaller.
    virtual bool Read(void* /*out*/, unsigned /*size*/) const { return false; }
};

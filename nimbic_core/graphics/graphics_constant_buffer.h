#pragma once

// A uniform buffer bound to the shader interface's "u_buf" blocks: index n feeds block "u_buf" n.
class GraphicsConstantBuffer {
  public:
    virtual ~GraphicsConstantBuffer() = default;
    virtual void Update(const void* data, unsigned size) = 0;
    virtual bool Bind(int index) = 0;
    virtual void Unbind() = 0;
};

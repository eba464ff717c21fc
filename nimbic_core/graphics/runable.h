#pragma once

// The body of a Thread.
class Runable {
  public:
    virtual ~Runable() = default;
    virtual void Run() = 0;
};

#pragma once

// Intrusive reference counting of the media core. Every object handed out by reference is reached through
// this interface; RefCountedObject<T> supplies the counter.
class RefCountInterface {
  public:
    virtual void AddRef() = 0;
    // Returns the count after the decrement; at 0 the object has deleted itself.
    virtual int Release() = 0;

  protected:
    virtual ~RefCountInterface() = default;
};

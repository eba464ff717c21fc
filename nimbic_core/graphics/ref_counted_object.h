#pragma once

#include <atomic>
#include <cstdint>
#include <utility>

// Adds an atomic reference counter to T (which derives from RefCountInterface). A new object has count 0:
// whoever hands it out takes the first reference. Whoever drops the last reference runs the destructor on
// its own thread.
template <class T>
class RefCountedObject : public T {
  public:
    template <class... Args>
    explicit RefCountedObject(Args&&... args) : T(std::forward<Args>(args)...) {}

    RefCountedObject(const RefCountedObject&) = delete;
    RefCountedObject& operator=(const RefCountedObject&) = delete;

    void AddRef() override { ref_count_.fetch_add(1, std::memory_order_seq_cst); }

    int Release() override {
        const int64_t count = ref_count_.fetch_sub(1, std::memory_order_seq_cst) - 1;
        if (count == 0) delete this;
        return static_cast<int>(count);
    }

    virtual bool HasOneRef() const { return ref_count_.load(std::memory_order_seq_cst) == 1; }

  protected:
    ~RefCountedObject() override = default;

  private:
    std::atomic<int64_t> ref_count_{0};
};

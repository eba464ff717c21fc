#pragma once

#include <utility>

// Owning smart pointer over an intrusively counted T: holds one reference on a non-null pointer.
template <class T>
class scoped_refptr {
  public:
    scoped_refptr() = default;
    scoped_refptr(T* p) : ptr_(p) {  // NOLINT(google-explicit-constructor): pointer-like by design
        if (ptr_) ptr_->AddRef();
    }
    scoped_refptr(const scoped_refptr& other) : scoped_refptr(other.ptr_) {}
    template <class U>
    scoped_refptr(const scoped_refptr<U>& other) : scoped_refptr(other.get()) {}
    scoped_refptr(scoped_refptr&& other) noexcept : ptr_(other.ptr_) { other.ptr_ = nullptr; }
    ~scoped_refptr() {
        if (ptr_) ptr_->Release();
    }

    T* get() const { return ptr_; }
    operator T*() const { return ptr_; }  // NOLINT(google-explicit-constructor)
    T* operator->() const { return ptr_; }
    T& operator*() const { return *ptr_; }

    // Hands the held reference to the caller; the pointer becomes null and no Release happens.
    T* release() {
        T* p = ptr_;
        ptr_ = nullptr;
        return p;
    }

    // Takes the new reference before dropping the old one, so assigning an object to itself is safe.
    scoped_refptr& operator=(T* p) {
        if (p) p->AddRef();
        T* old = ptr_;
        ptr_ = p;
        if (old) old->Release();
        return *this;
    }
    scoped_refptr& operator=(const scoped_refptr& other) { return *this = other.ptr_; }
    scoped_refptr& operator=(scoped_refptr&& other) noexcept {
        scoped_refptr(std::move(other)).swap(*this);
        return *this;
    }

    void swap(scoped_refptr& other) noexcept { std::swap(ptr_, other.ptr_); }

  private:
    T* ptr_ = nullptr;
};

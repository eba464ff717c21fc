#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

// A fixed-capacity ring of T that never blocks and never fails: a push that does not fit drops the oldest
// data. When the write index wraps while the read index is still below the margin (capacity / 100), the
// oldest data up to the margin is dropped as well. Counts are in elements of T. Not thread-safe: owners
// serialise access (one thread, or under their own lock).
template <class T>
class CircleBuffer {
  public:
    explicit CircleBuffer(uint64_t capacity)
        : capacity_(capacity), margin_(capacity / 100), data_(capacity) {}

    CircleBuffer(const CircleBuffer&) = delete;
    CircleBuffer& operator=(const CircleBuffer&) = delete;

    // Appends n elements of src; a null src does nothing.
    void PushBack(const T* src, size_t n) {
        if (!src || n == 0 || capacity_ == 0) return;
        if (n > capacity_) {
            src += n - capacity_;
            n = capacity_;
        }
        while (n > 0) {
            // A full ring with r == w holds wrapped data (reachable only when the margin is 0).
            const bool wraps = read_ > write_ || (read_ == write_ && size_ == capacity_);
            if (!wraps) {
                if (write_ + n < capacity_) {
                    Copy(write_, src, n);
                    return;
                }
                const size_t k = capacity_ - write_;
                Copy(write_, src, k);
                write_ = 0;
                if (read_ < margin_) {
                    size_ -= margin_ - read_;
                    read_ = margin_;
                }
                src += k;
                n -= k;
                continue;
            }
            if (write_ + n < read_) {
                Copy(write_, src, n);
                return;
            }
            if (read_ + n < capacity_) {
                size_ -= n;
                read_ += n;
                Copy(write_, src, n);
                return;
            }
            size_ -= capacity_ - read_;
            read_ = 0;
        }
    }

    // Removes up to n elements from the front into dst (a null dst discards them); returns how many.
    size_t PopFront(T* dst, size_t n) {
        size_t total = 0;
        while (size_ > 0 && n > 0) {
            if (n > size_) n = size_;
            if (write_ > read_) {
                Take(dst, n);
                return total + n;
            }
            const size_t k = capacity_ - read_;
            if (k > n) {
                Take(dst, n);
                return total + n;
            }
            Take(dst, k);
            read_ = 0;
            total += k;
            n -= k;
            if (dst) dst += k;
        }
        return total;
    }

    // Forgets the data; the storage keeps its bytes.
    void Clear() {
        read_ = 0;
        write_ = 0;
        size_ = 0;
    }

    size_t size() const { return size_; }
    uint64_t capacity() const { return capacity_; }

  private:
    void Copy(size_t at, const T* src, size_t n) {
        std::memcpy(data_.data() + at, src, n * sizeof(T));
        write_ = at + n;
        size_ += n;
    }

    // Copies n elements from the read index (when dst is set) and advances it; n never passes the end.
    void Take(T* dst, size_t n) {
        if (dst) std::memcpy(dst, data_.data() + read_, n * sizeof(T));
        read_ += n;
        size_ -= n;
    }

    const uint64_t capacity_;
    const uint64_t margin_;
    std::vector<T> data_;
    size_t read_ = 0;
    size_t write_ = 0;
    size_t size_ = 0;
};

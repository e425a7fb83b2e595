#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <vector>

namespace automation {

// A fixed-size array that lives inline up to Inline elements and on the heap
// beyond: the argument lists of member accesses are short, and a call should
// pay neither a heap allocation nor the construction of slots it does not use.
template <class T, std::size_t Inline> class SmallArray {
public:
    // Element i is made by make(i).
    template <class Make> SmallArray(std::size_t size, Make make) : size_(size) {
        if (size > Inline) {
            heap_.reserve(size);
            for (std::size_t i = 0; i < size; ++i) {
                heap_.push_back(make(i));
            }
            data_ = heap_.data();
            return;
        }
        data_ = std::launder(reinterpret_cast<T*>(inline_));
        // If make throws, the destructor of the half-built array does not
        // run: take down what was built here.
        try {
            for (; built_ < size; ++built_) {
                new (inline_ + built_ * sizeof(T)) T(make(built_));
            }
        } catch (...) {
            std::destroy_n(data_, built_);
            throw;
        }
    }
    explicit SmallArray(std::size_t size) : SmallArray(size, [](std::size_t) { return T(); }) {}
    ~SmallArray() { std::destroy_n(data_, built_); }
    SmallArray(const SmallArray&) = delete;
    SmallArray& operator=(const SmallArray&) = delete;

    T* data() { return data_; }
    const T* data() const { return data_; }
    T& operator[](std::size_t i) { return data_[i]; }
    const T& operator[](std::size_t i) const { return data_[i]; }
    std::size_t size() const { return size_; }

private:
    std::size_t size_;
    std::size_t built_ = 0; // elements built inline
    T* data_ = nullptr;
    std::vector<T> heap_;
    alignas(T) unsigned char inline_[Inline * sizeof(T)];
};

} // namespace automation

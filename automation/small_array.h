#pragma once

#include <cstddef>
#include <memory>
#include <new>

namespace automation {

// A fixed-size array that lives inline up to Inline elements and on the heap
// beyond: the argument lists of member accesses are short, and a call should
// pay neither a heap allocation nor the construction of slots it does not use.
template <class T, std::size_t Inline> class SmallArray {
public:
    // Element i is made by make(i). If make throws, what was built is taken
    // down again.
    template <class Make>
    SmallArray(std::size_t size, Make make)
        : size_(size), data_(size <= Inline ? std::launder(reinterpret_cast<T*>(inline_))
                                            : std::allocator<T>().allocate(size)) {
        std::size_t built = 0;
        try {
            for (; built < size; ++built) {
                std::construct_at(data_ + built, make(built));
            }
        } catch (...) {
            std::destroy_n(data_, built);
            release();
            throw;
        }
    }
    explicit SmallArray(std::size_t size) : SmallArray(size, [](std::size_t) { return T(); }) {}
    ~SmallArray() {
        std::destroy_n(data_, size_);
        release();
    }
    SmallArray(const SmallArray&) = delete;
    SmallArray& operator=(const SmallArray&) = delete;

    T* data() { return data_; }
    const T* data() const { return data_; }
    T& operator[](std::size_t i) { return data_[i]; }
    const T& operator[](std::size_t i) const { return data_[i]; }
    std::size_t size() const { return size_; }

private:
    void release() {
        if (size_ > Inline) {
            std::allocator<T>().deallocate(data_, size_);
        }
    }

    std::size_t size_;
    T* data_;
    alignas(T) unsigned char inline_[Inline * sizeof(T)];
};

} // namespace automation

#pragma once

#include <array>
#include <cstddef>
#include <vector>

namespace automation {

// A fixed-size array that lives inline up to Inline elements and on the heap
// beyond: the argument lists of member accesses are short, and a call should
// not pay a heap allocation for them.
template <class T, std::size_t Inline> class SmallArray {
public:
    explicit SmallArray(std::size_t size) : size_(size) {
        if (size > Inline) {
            heap_.resize(size);
        }
    }
    T* data() { return size_ > Inline ? heap_.data() : inline_.data(); }
    const T* data() const { return size_ > Inline ? heap_.data() : inline_.data(); }
    T& operator[](std::size_t i) { return data()[i]; }
    const T& operator[](std::size_t i) const { return data()[i]; }
    std::size_t size() const { return size_; }

private:
    std::size_t size_;
    std::array<T, Inline> inline_{};
    std::vector<T> heap_;
};

} // namespace automation

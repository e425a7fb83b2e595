#pragma once
// A value kept on the heap unless it is its type's default: a pointer's size
// in the values that hold the default. For a member of a value held by the
// hundred thousand (a scenario's steps) that most of them leave at its
// default (a command's expectation: most commands are only to succeed).

#include <memory>
#include <utility>

namespace runner {

template <typename T> class BoxedValue {
public:
    BoxedValue() = default;
    BoxedValue(T value) { *this = std::move(value); }
    BoxedValue(const BoxedValue& other)
        : value_(other.value_ ? std::make_unique<T>(*other.value_) : nullptr) {}
    BoxedValue(BoxedValue&&) noexcept = default;
    BoxedValue& operator=(const BoxedValue& other) {
        if (this != &other)
            value_ = other.value_ ? std::make_unique<T>(*other.value_) : nullptr;
        return *this;
    }
    BoxedValue& operator=(BoxedValue&&) noexcept = default;
    // The default itself takes no storage.
    BoxedValue& operator=(T value) {
        value_ = value == fallback() ? nullptr : std::make_unique<T>(std::move(value));
        return *this;
    }
    ~BoxedValue() = default;

    const T& operator*() const { return value_ ? *value_ : fallback(); }
    const T* operator->() const { return &**this; }
    operator const T&() const { return **this; }
    // The value to change in place, boxed from the default when it was that.
    T& edit() {
        if (!value_)
            value_ = std::make_unique<T>();
        return *value_;
    }
    // Whether the value is other than the default (once changed through
    // edit(), it may be the default again and still boxed).
    bool boxed() const { return value_ != nullptr; }

    friend bool operator==(const BoxedValue& a, const BoxedValue& b) { return *a == *b; }

private:
    static const T& fallback() {
        static const T value{};
        return value;
    }

    std::unique_ptr<T> value_;
};

} // namespace runner

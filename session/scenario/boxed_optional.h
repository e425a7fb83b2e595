#pragma once
// An optional value kept on the heap: a pointer's size where it is absent.
// For a rare, large member of a value held by the hundred thousand (a
// scenario's steps), whose inline std::optional would take its full size in
// every one of them.

#include <memory>
#include <optional>
#include <utility>

namespace runner {

template <typename T> class BoxedOptional {
public:
    BoxedOptional() = default;
    BoxedOptional(T value) : value_(std::make_unique<T>(std::move(value))) {}
    BoxedOptional(std::nullopt_t) {}
    // From what a reader gives as a std::optional: boxed only when present.
    BoxedOptional(std::optional<T> value)
        : value_(value ? std::make_unique<T>(std::move(*value)) : nullptr) {}
    BoxedOptional(const BoxedOptional& other) : value_(other ? std::make_unique<T>(*other) : nullptr) {}
    BoxedOptional(BoxedOptional&&) noexcept = default;
    BoxedOptional& operator=(const BoxedOptional& other) {
        if (this != &other)
            value_ = other ? std::make_unique<T>(*other) : nullptr;
        return *this;
    }
    BoxedOptional& operator=(BoxedOptional&&) noexcept = default;
    ~BoxedOptional() = default;

    void reset() { value_.reset(); }
    // As a std::optional, for what takes one (a member access).
    std::optional<T> optional() const { return value_ ? std::optional<T>(*value_) : std::nullopt; }

    explicit operator bool() const { return value_ != nullptr; }
    bool has_value() const { return value_ != nullptr; }
    const T& operator*() const { return *value_; }
    T& operator*() { return *value_; }
    const T* operator->() const { return value_.get(); }
    T* operator->() { return value_.get(); }
    // As std::optional's: throws std::bad_optional_access when absent.
    const T& value() const {
        if (!value_)
            throw std::bad_optional_access();
        return *value_;
    }

    // Equal when both are absent or both hold equal values.
    friend bool operator==(const BoxedOptional& a, const BoxedOptional& b) {
        return a && b ? *a == *b : !a && !b;
    }

private:
    std::unique_ptr<T> value_;
};

} // namespace runner

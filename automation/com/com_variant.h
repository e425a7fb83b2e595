#pragma once
// Conversions between automation::Variant and the platform's VARIANT for the
// client side of COM calls.

#include "automation/status.h"
#include "automation/variant.h"

#include <oaidl.h>

#include <array>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace automation::com {

// A new BSTR with the text; throws automation::Error(outOfMemory).
BSTR makeBstr(std::u16string_view text);
std::u16string bstrText(BSTR text);

// Per-call storage sized at construction: inline for the few arguments a
// member takes, so that a call allocates nothing; on the heap beyond that.
template <class T> class CallSlots {
public:
    static constexpr std::size_t inlineCount = 4;

    CallSlots(std::size_t size, const T& fill) : size_(size) {
        if (size > inlineCount) {
            heap_.assign(size, fill);
        } else {
            inline_.fill(fill);
        }
    }

    T* data() { return size_ > inlineCount ? heap_.data() : inline_.data(); }
    std::size_t size() const { return size_; }
    T& operator[](std::size_t i) { return data()[i]; }
    T* begin() { return data(); }
    T* end() { return data() + size_; }

private:
    std::size_t size_;
    std::array<T, inlineCount> inline_{};
    std::vector<T> heap_;
};

// A call's arguments as VARIANTARGs, in the platform's reversed order. Owns
// every BSTR it makes (by-value text and the by-reference text variables) and
// frees them on destruction, on every path.
class ComArguments {
public:
    // Throws automation::Error for a by-reference argument without a
    // variable or when memory runs out; what was made so far is freed.
    explicit ComArguments(std::span<Variant> args);
    ~ComArguments();
    ComArguments(const ComArguments&) = delete;
    ComArguments& operator=(const ComArguments&) = delete;

    VARIANTARG* data() { return reversed_.data(); }
    UINT count() const { return static_cast<UINT>(reversed_.size()); }

    // By-reference text and booleans go back to the caller's variables only
    // after a successful call; the component may have replaced the BSTR.
    // (The other kinds point straight at the caller's variables.)
    void copyBack();

private:
    void release();
    void fillOne(std::size_t natural, VARIANTARG& out);

    std::span<Variant> args_;
    CallSlots<VARIANTARG> reversed_;
    CallSlots<BSTR> byRefTexts_;         // natural order; sized once, the server holds pointers into it
    CallSlots<VARIANT_BOOL> byRefBools_; // the same for booleans, which the platform keeps as 0 / -1
};

// A call's result as a Variant: the kinds a Variant holds map one to one,
// other numbers are widened to 64-bit integers or doubles, a by-reference
// one is read through its pointer. Nothing for a kind that has no Variant
// form (objects, arrays, a reference to a VARIANT, anything unknown): the
// caller refuses it and clears the VARIANT, which releases an object and
// destroys an array.
std::optional<Variant> fromComResult(const VARIANT& value);

} // namespace automation::com

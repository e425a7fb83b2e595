#pragma once
// Conversions between automation::Variant and the platform's VARIANT for the
// client side of COM calls.

#include "automation/status.h"
#include "automation/variant.h"

#include <oaidl.h>

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace automation::com {

// A new BSTR with the text; throws automation::Error(outOfMemory).
BSTR makeBstr(std::u16string_view text);
std::u16string bstrText(BSTR text);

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

    // By-reference text goes back to the caller's variables only after a
    // successful call; the component may have replaced the BSTR.
    void copyBackTexts();

private:
    void release();
    void fillOne(std::size_t natural, VARIANTARG& out);

    std::span<Variant> args_;
    std::vector<VARIANTARG> reversed_;
    std::vector<BSTR> byRefTexts_; // natural order; sized once, the server holds pointers into it
};

// A call's result as a Variant: the kinds a Variant holds map one to one,
// other numbers are widened to 64-bit integers or doubles. Nothing for a kind
// that has no Variant form (objects, arrays, null).
std::optional<Variant> fromComResult(const VARIANT& value);

} // namespace automation::com

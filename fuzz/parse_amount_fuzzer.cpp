/*
 * Decodes the fuzzer's bytes to text and aborts if driver::ParseAmount and reference::Amount
 * disagree on it.
 */
#include "driver/input_conversion.h"
#include "fuzz_support.h"
#include "reference_conversion.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::u16string text = fuzz::DecodeText(data, size);
    fuzz::CheckAgainstReference(text, driver::ParseAmount, reference::Amount(text));
    return 0;
}

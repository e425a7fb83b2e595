#pragma once
// A check of what the emulator printed for the last document: "printed"
// (exactly these lines, in order) and "printed_contains" (each text in some
// line). The lines come from the emulator's own read-only member
// LastDocumentLines, read after the step through the same driver object as
// every other access, so the read is traced like them.

#include "session/scenario/printed_check.h"

#include "driver/driver_object.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace runner {

// The last document's lines as LastDocumentLines answers them ("\n" between
// lines, none at the end; an empty text is no line at all).
std::vector<std::u16string> printedLines(std::u16string_view lastDocument);

// Empty when `printed` meets the check, else why not (UTF-8, one line; the
// texts shown with control characters escaped, look-alike differences by
// code point).
std::string unmetPrinted(const PrintedCheck& check, const std::vector<std::u16string>& printed);

struct PrintedOutcome {
    std::string unmet;          // empty when the check is met
    bool componentGone = false; // the component ended while it was asked
};

// Reads LastDocumentLines through `driver` and checks it. A component
// without the member is an unmet check that says so.
PrintedOutcome checkPrinted(driver::DriverObject& driver, const PrintedCheck& check);

} // namespace runner

// Commands without inputs: one driver method with the full error report.
#include "entries.h"

namespace driver::commands {

namespace {

// Builds a whole entry around one method name: no fields, an empty set of initial entries, and a
// run that ignores what it is given.
CatalogueEntry withoutParameters(std::string_view unit, std::string_view alias, const char* method) {
    return {.unit = unit,
            .alias = alias,
            .method = method,
            .fields = {},
            .initialEntries = [] { return FrameEntries{}; },
            .run =
                [method](CommandHost& host, const FrameEntries&) {
                    // The lambda keeps the pointer, not the characters, so method must be a string
                    // that outlives the entry; the callers below pass literals.
                    return runCommand(host, Command(method, ErrorReport::Full));
                }};
}

} // namespace

CatalogueEntry openReceipt() {
    return withoutParameters("OpenCheck", "open-receipt", "OpenCheck");
}

CatalogueEntry cancelReceipt() {
    return withoutParameters("Cancel", "cancel", "CancelCheck");
}

CatalogueEntry openShift() {
    return withoutParameters("OpenSmen", "open-shift", "OpenSmen");
}

} // namespace driver::commands

// Commands without inputs: one driver method with the full error report.
#include "entries.h"

namespace driver::commands {

namespace {

CatalogueEntry withoutParameters(std::string_view unit, std::string_view alias, const char* method,
                                 ColumnButton button) {
    return {.unit = unit,
            .alias = alias,
            .method = method,
            .fields = {},
            .button = button,
            .run = [method](CommandHost& host, const FrameEntries&) {
                return runCommand(host, Command(method, ErrorReport::Full));
            }};
}

} // namespace

CatalogueEntry openReceipt() {
    return withoutParameters("OpenCheck", "open-receipt", "OpenCheck",
                             {.number = 16, .row = 14, .caption = u"Открыть чек", .header = u"ОТКРЫТЬ ЧЕК"});
}

CatalogueEntry cancelReceipt() {
    return withoutParameters(
        "Cancel", "cancel", "CancelCheck",
        {.number = 4, .row = 11, .caption = u"Отмена чека", .header = u"ОТМЕНА ЧЕКА", .locksExecute = true});
}

CatalogueEntry openShift() {
    return withoutParameters(
        "OpenSmen", "open-shift", "OpenSmen",
        {.number = 6, .row = 12, .caption = u"Открыть смену", .header = u"ОТКРЫТЬ СМЕНУ"});
}

} // namespace driver::commands

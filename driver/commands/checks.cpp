#include "entries.h"

namespace driver::commands {

InputCheck checkField(CommandHost& host, std::string_view control, std::function<bool()> passes,
                      std::u16string_view message) {
    return {.passes = std::move(passes), .message = std::u16string(message), .focus = [&host, control] {
                host.screen().focusField(control);
            }};
}

} // namespace driver::commands

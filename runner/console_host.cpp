#include "console_host.h"

namespace runner {

ConsoleHost::ConsoleHost(driver::DriverObject& driver, driver::TCOM connection)
    : driver_(driver), connection_(std::move(connection)) {}

void ConsoleHost::showMessage(driver::BoxKind, std::u16string_view text) {
    step_.messages.emplace_back(text);
}

StepRecord ConsoleHost::endStep(driver::Outcome outcome) {
    step_.outcome = outcome;
    if (outcome == driver::Outcome::Aborted)
        closed_ = true;
    return std::move(step_);
}

} // namespace runner

/*
 * Gathers what a step shows into a StepRecord and works out the connection a scenario starts with.
 * The output callbacks fill the record between beginStep and endStep; endStep moves it out, so
 * beginStep has to come before the next step.
 */
#include "console_host.h"

#include <iostream>

namespace runner {

ConsoleHost::ConsoleHost(driver::DriverObject& driver, driver::TCOM connection)
    : driver_(driver), connection_(std::move(connection)) {}

void ConsoleHost::showMessage(driver::BoxKind, std::u16string_view text) {
    step_.messages.emplace_back(text);
}

void ConsoleHost::reportCause(std::string_view cause) {
    cause_ = std::string(cause);
    std::cerr << "drvtest-run: automation failure, the run ends: " << cause << std::endl;
}

StepRecord ConsoleHost::endStep(driver::Outcome outcome) {
    step_.outcome = outcome;
    // beginStep does not clear this mark: it lasts as long as the host.
    if (outcome == driver::Outcome::Aborted)
        closed_ = true;
    return std::move(step_);
}

driver::TCOM startingConnection(driver::DriverObject& driver, const Scenario& scenario,
                                const std::optional<ConnectionChoice>& given) {
    driver::TCOM settings;
    try {
        driver::readConnection(driver, settings);
    } catch (const std::exception&) {
        // Starts over, so nothing of a half-finished read remains.
        settings = driver::TCOM{};
    }
    auto choice = scenario.connection.value_or(ConnectionChoice{});
    if (given)
        choice = choice.overriddenBy(*given);
    return choice.over(settings);
}

} // namespace runner

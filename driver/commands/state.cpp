// The state query. Unlike the plain command run, it keeps a step number while
// it runs so that the box of an automation failure says where it happened,
// keeps the report lines written before the failure, and releases the busy
// lock on every path.
#include "entries.h"

#include "driver/messages.h"
#include "driver/narrowing.h"
#include "driver/state_report.h"

#include <exception>

namespace driver::commands {

namespace {

namespace report = state_report;
namespace labels = state_report::labels;

// The state values as the report keeps them, each narrowed to its width.
struct DeviceState {
    std::uint8_t mode = 0;
    std::uint8_t fiscalMemoryError = 0;
    std::uint8_t journalError = 0;
    std::uint16_t currentDocument = 0;
    std::uint8_t documentState = 0;
    std::uint8_t day = 0;
    std::uint8_t month = 0;
    std::uint8_t year = 0;
    std::uint8_t hour = 0;
    std::uint8_t minute = 0;
    std::uint32_t serialNumber = 0;
    std::uint16_t lastClosedShift = 0;
    std::u16string inn;
};

DeviceState readState(DriverObject& driver, int& step) {
    DeviceState state;
    step = 15;
    state.mode = lowByte(driver.readInt32("ModeVx"));
    step = 16;
    state.fiscalMemoryError = lowByte(driver.readInt32("ErrFpVx"));
    step = 17;
    state.journalError = lowByte(driver.readInt32("ErrEklz"));
    step = 18;
    // The battery is read again just before its line is written; the report
    // shows that second reading.
    (void)driver.readInt32("StateBatVx");
    step = 19;
    state.currentDocument = low16(driver.readInt32("CurDocVx"));
    step = 20;
    state.documentState = lowByte(driver.readInt32("StateDocVx"));
    step = 21;
    state.day = lowByte(driver.readInt32("DayKKM"));
    step = 22;
    state.month = lowByte(driver.readInt32("MonKKM"));
    step = 23;
    state.year = lowByte(driver.readInt32("YearKKM"));
    step = 24;
    state.hour = lowByte(driver.readInt32("HourKKM"));
    step = 25;
    state.minute = lowByte(driver.readInt32("MinKKM"));
    step = 26;
    state.serialNumber = low32(driver.readInt64("NumKKM"));
    step = 27;
    state.lastClosedShift = low16(driver.readInt32("LastSmen"));
    step = 28;
    state.inn = driver.readText("InnVx");
    return state;
}

void writeReport(CommandHost& host, DriverObject& driver, const DeviceState& state, int& step) {
    const auto addLine = [&host](const std::u16string& line) { host.output().appendReportLine(line); };
    step = report::modeHasName(state.mode) ? 29 : 30;
    addLine(report::line(labels::mode, report::modeValue(state.mode)));
    step = 32;
    addLine(report::line(labels::fiscalMemoryError, report::decimal(state.fiscalMemoryError)));
    step = 33;
    addLine(report::line(labels::journalError, report::decimal(state.journalError)));
    step = 34;
    const auto battery = lowByte(driver.readInt32("StateBatVx"));
    step = report::batteryHasName(battery) ? 35 : 36;
    addLine(report::line(labels::battery, report::batteryValue(battery)));
    step = 38;
    addLine(report::line(labels::currentDocument, report::decimal(state.currentDocument)));
    step = 39;
    addLine(report::line(labels::documentState, report::documentStateValue(state.documentState)));
    step = 40;
    const auto day = report::twoDigits(state.day);
    step = 41;
    const auto month = report::twoDigits(state.month);
    step = 42;
    const auto year = report::twoDigits(state.year);
    step = 43;
    addLine(report::line(labels::date, day + u"/" + month + u"/" + year));
    step = 44;
    const auto hour = report::twoDigits(state.hour);
    step = 45;
    const auto minute = report::twoDigits(state.minute);
    step = 46;
    addLine(report::line(labels::time, hour + u":" + minute));
    step = 47;
    addLine(report::line(labels::serialNumber, report::decimal(state.serialNumber)));
    step = 48;
    addLine(report::line(labels::lastClosedShift, report::decimal(state.lastClosedShift)));
    step = 49;
    addLine(report::line(labels::inn, state.inn));
}

// The guarded part of the query; `step` tells where it is.
Outcome queryState(CommandHost& host, DriverObject& driver, int& step) {
    pushConnection(driver, host.connection(), [&step](int position) { step = 1 + position; });
    step = 6;
    host.output().log().append(messages::working);
    step = 7;
    if (resultCode(driver.callInt32("GetStateVx")) != 0) {
        const auto errorLine = fullErrorReport(driver, [&step](int position) { step = 9 + position; });
        host.output().log().append(errorLine);
        return Outcome::Failed;
    }
    step = 14;
    host.output().log().append(messages::ok);
    const auto state = readState(driver, step);
    writeReport(host, driver, state, step);
    return Outcome::Succeeded;
}

// Its own sequence, but one command like every other: through runExclusively.
Outcome runStateQuery(CommandHost& host, const FrameEntries&) {
    return runExclusively(host, [&host] {
        host.screen().SetCommandsEnabled(false);
        host.output().log().clear();
        host.output().clearReport();
        int step = 0;
        Outcome outcome = Outcome::Aborted;
        try {
            outcome = queryState(host, host.driver(), step);
        } catch (const std::exception& error) {
            reportAutomationFailure(host, report::failureBoxText(step), error);
        }
        host.screen().SetCommandsEnabled(true);
        return outcome;
    });
}

} // namespace

CatalogueEntry stateQuery() {
    return {.unit = "State",
            .alias = "state",
            .kind = EntryKind::StateQuery,
            .method = "GetStateVx",
            .fields = {},
            .button = {.number = 8,
                       .row = 0,
                       .caption = u"Запрос состояния",
                       .header = u"ЗАПРОС СОСТОЯНИЯ",
                       .locksExecute = true},
            .run = runStateQuery,
            .reportLabels = report::allLabels};
}

} // namespace driver::commands

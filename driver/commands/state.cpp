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
    // Stays text from the driver to the report line, so leading zeros survive.
    std::u16string inn;
};

DeviceState readState(DriverObject& driver, int& step) {
    // Each reading marks its step before it asks the driver.
    const auto atStep = [&](int number) -> DriverObject& {
        step = number;
        return driver;
    };
    DeviceState state;
    state.mode = lowByte(atStep(15).readInt32("ModeVx"));
    state.fiscalMemoryError = lowByte(atStep(16).readInt32("ErrFpVx"));
    state.journalError = lowByte(atStep(17).readInt32("ErrEklz"));
    // The battery is read again just before its line is written; the report
    // shows that second reading.
    (void)atStep(18).readInt32("StateBatVx");
    state.currentDocument = low16(atStep(19).readInt32("CurDocVx"));
    state.documentState = lowByte(atStep(20).readInt32("StateDocVx"));
    state.day = lowByte(atStep(21).readInt32("DayKKM"));
    state.month = lowByte(atStep(22).readInt32("MonKKM"));
    state.year = lowByte(atStep(23).readInt32("YearKKM"));
    state.hour = lowByte(atStep(24).readInt32("HourKKM"));
    state.minute = lowByte(atStep(25).readInt32("MinKKM"));
    state.serialNumber = low32(atStep(26).readInt64("NumKKM"));
    state.lastClosedShift = low16(atStep(27).readInt32("LastSmen"));
    state.inn = atStep(28).readText("InnVx");
    return state;
}

// Writes the report's lines; each marks its step before its value is made.
class ReportLines {
public:
    ReportLines(CommandHost& host, int& step) : host_(host), step_(step) {}
    ReportLines& atStep(int number) {
        step_ = number;
        return *this;
    }
    void add(std::u16string_view label, std::u16string_view value) {
        host_.output().appendReportLine(report::line(label, value));
    }

private:
    CommandHost& host_;
    int& step_;
};

void writeReport(CommandHost& host, DriverObject& driver, const DeviceState& state, int& step) {
    ReportLines lines(host, step);
    lines.atStep(report::modeHasName(state.mode) ? 29 : 30).add(labels::mode, report::modeValue(state.mode));
    lines.atStep(32).add(labels::fiscalMemoryError, report::decimal(state.fiscalMemoryError));
    lines.atStep(33).add(labels::journalError, report::decimal(state.journalError));
    step = 34;
    const auto battery = lowByte(driver.readInt32("StateBatVx"));
    lines.atStep(report::batteryHasName(battery) ? 35 : 36)
        .add(labels::battery, report::batteryValue(battery));
    lines.atStep(38).add(labels::currentDocument, report::decimal(state.currentDocument));
    lines.atStep(39).add(labels::documentState, report::documentStateValue(state.documentState));
    step = 40;
    const auto day = report::twoDigits(state.day);
    step = 41;
    const auto month = report::twoDigits(state.month);
    step = 42;
    const auto year = report::twoDigits(state.year);
    lines.atStep(43).add(labels::date, day + u"/" + month + u"/" + year);
    step = 44;
    const auto hour = report::twoDigits(state.hour);
    step = 45;
    const auto minute = report::twoDigits(state.minute);
    lines.atStep(46).add(labels::time, hour + u":" + minute);
    lines.atStep(47).add(labels::serialNumber, report::decimal(state.serialNumber));
    lines.atStep(48).add(labels::lastClosedShift, report::decimal(state.lastClosedShift));
    lines.atStep(49).add(labels::inn, state.inn);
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

#include "state.h"

#include "controls.h"
#include "state_big.h"

#include "driver/messages.h"
#include "driver/narrowing.h"
#include "driver/state_report.h"

#include <exception>

namespace report = driver::state_report;
namespace labels = driver::state_report::labels;

namespace frames {

void ReportMemo::mouseDoubleClickEvent(QMouseEvent* event) {
    QPlainTextEdit::mouseDoubleClickEvent(event);
    emit doubleClicked();
}

} // namespace frames

// The state values as the report keeps them, each narrowed to its width.
struct TStateFrame::DeviceState {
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

TStateFrame::TStateFrame(driver::CommandHost& host, QWidget* parent)
    : CommandFrame(host, "StateFrame", parent) {
    Memo1 = new frames::ReportMemo(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setGeometry(8, 8, 345, 121);
    Memo1->setReadOnly(true);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setFont(frames::fontOf("Courier New", 11));
    QPalette palette = Memo1->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Button));
    Memo1->setPalette(palette);
    connect(Memo1, &frames::ReportMemo::doubleClicked, this, &TStateFrame::Memo1DblClick);
}

void TStateFrame::Button1Click() {
    host.SetCommandsEnabled(false);
    host.log().clear();
    Memo1->clear();
    int step = 0;
    try {
        queryState(host.driver(), step);
    } catch (const std::exception&) {
        driver::reportAutomationFailure(host, report::failureBoxText(step));
    }
    // The report is read from its first line.
    Memo1->moveCursor(QTextCursor::Start);
    Memo1->ensureCursorVisible();
    host.SetCommandsEnabled(true);
}

void TStateFrame::queryState(driver::DriverObject& driver, int& step) {
    driver::pushConnection(driver, host.connection(), [&step](int position) { step = 1 + position; });
    step = 6;
    host.log().append(driver::messages::working);
    step = 7;
    if (driver::resultCode(driver.callInt32("GetStateVx")) != 0) {
        const auto errorLine =
            driver::fullErrorReport(driver, [&step](int position) { step = 9 + position; });
        host.log().append(errorLine);
        return;
    }
    step = 14;
    host.log().append(driver::messages::ok);
    const auto state = readState(driver, step);
    writeReport(driver, state, step);
}

TStateFrame::DeviceState TStateFrame::readState(driver::DriverObject& driver, int& step) {
    DeviceState state;
    step = 15;
    state.mode = driver::lowByte(driver.readInt32("ModeVx"));
    step = 16;
    state.fiscalMemoryError = driver::lowByte(driver.readInt32("ErrFpVx"));
    step = 17;
    state.journalError = driver::lowByte(driver.readInt32("ErrEklz"));
    step = 18;
    // The battery is read again just before its line is written; the report
    // shows that second reading.
    (void)driver.readInt32("StateBatVx");
    step = 19;
    state.currentDocument = driver::low16(driver.readInt32("CurDocVx"));
    step = 20;
    state.documentState = driver::lowByte(driver.readInt32("StateDocVx"));
    step = 21;
    state.day = driver::lowByte(driver.readInt32("DayKKM"));
    step = 22;
    state.month = driver::lowByte(driver.readInt32("MonKKM"));
    step = 23;
    state.year = driver::lowByte(driver.readInt32("YearKKM"));
    step = 24;
    state.hour = driver::lowByte(driver.readInt32("HourKKM"));
    step = 25;
    state.minute = driver::lowByte(driver.readInt32("MinKKM"));
    step = 26;
    state.serialNumber = driver::low32(driver.readInt64("NumKKM"));
    step = 27;
    state.lastClosedShift = driver::low16(driver.readInt32("LastSmen"));
    step = 28;
    state.inn = driver.readText("InnVx");
    return state;
}

void TStateFrame::writeReport(driver::DriverObject& driver, const DeviceState& state, int& step) {
    step = report::modeHasName(state.mode) ? 29 : 30;
    addLine(report::line(labels::mode, report::modeValue(state.mode)));
    step = 32;
    addLine(report::line(labels::fiscalMemoryError, report::decimal(state.fiscalMemoryError)));
    step = 33;
    addLine(report::line(labels::journalError, report::decimal(state.journalError)));
    step = 34;
    const auto battery = driver::lowByte(driver.readInt32("StateBatVx"));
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

void TStateFrame::addLine(const std::u16string& line) {
    Memo1->appendPlainText(QString::fromStdU16String(line));
}

QStringList TStateFrame::reportLines() const {
    const QString text = Memo1->toPlainText();
    return text.isEmpty() ? QStringList{} : text.split(QLatin1Char('\n'));
}

void TStateFrame::Memo1DblClick() {
    auto* big = new TFormStateBig(window());
    big->Memo1->clear();
    for (const QString& line : reportLines())
        big->Memo1->appendPlainText(line);
    big->exec();
}

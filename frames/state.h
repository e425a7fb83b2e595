#pragma once

#include "command_frame.h"

#include <QPlainTextEdit>

namespace driver {
class DriverObject;
}

namespace frames {

// The report memo: a plain text memo that tells when it is double-clicked.
class ReportMemo : public QPlainTextEdit {
    Q_OBJECT
public:
    using QPlainTextEdit::QPlainTextEdit;

signals:
    void doubleClicked();

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
};

} // namespace frames

// Asks the cash register for its state and shows it as a fixed-width report;
// a double click on the report opens a large copy of it.
//
// Unlike the plain command run, the query keeps a step number while it runs
// so that the box of an automation failure says where it happened, keeps the
// report lines written before the failure, and releases the busy lock on
// every path.
class TStateFrame : public frames::CommandFrame {
    Q_OBJECT
public:
    TStateFrame(driver::CommandHost& host, QWidget* parent);

    frames::ReportMemo* Memo1;

    void Memo1DblClick();

protected:
    void Button1Click() override;

private:
    struct DeviceState;

    // The guarded part of the query; `step` tells where it is.
    void queryState(driver::DriverObject& driver, int& step);
    static DeviceState readState(driver::DriverObject& driver, int& step);
    void writeReport(driver::DriverObject& driver, const DeviceState& state, int& step);
    void addLine(const std::u16string& line);
    QStringList reportLines() const;
};

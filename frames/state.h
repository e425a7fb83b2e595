#pragma once

#include "command_frame.h"

#include <QPlainTextEdit>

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

// Asks the cash register for its state and shows it as a fixed-width report
// (the query is the catalogue's "State" entry; the window hands its report
// lines to this frame); a double click on the report opens a large copy of it.
class TStateFrame : public frames::CommandFrame {
    Q_OBJECT
public:
    TStateFrame(driver::CommandHost& host, QWidget* parent);

    frames::ReportMemo* Memo1;

    void Memo1DblClick();

    void clearReport() override;
    void appendReportLine(const QString& line) override;

private:
    QStringList reportLines() const;
};

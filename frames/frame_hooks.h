#pragma once
// The frames' own behaviours, each a hook a layout table names.

#include "catalogue_frame.h"

#include <QPlainTextEdit>

#include <memory>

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

// A read-only report in the fixed-width font, on the button face, scroll
// bars always on.
ReportMemo* addReportMemo(QWidget* parent, const char* name, const QRect& geometry);

// The item line's "Приход" (CheckBox1) and "Расход" (CheckBox3) stay
// opposite: whichever box changed, the other takes the other state, also
// when a box is set from code.
std::unique_ptr<FrameHook> incomeExpensePair(CatalogueFrame& frame);

// The text line's "Широким шрифтом" (CheckBox1) reaches the driver as soon as
// the operator changes it; the line kind (ComboBox1, as the operator picks
// it, never from code) decides whether wide font or the line number
// (ComboBox2) applies.
std::unique_ptr<FrameHook> wideFontTick(CatalogueFrame& frame);

// The state query's report (Memo1): the window hands it the report lines; it
// is read from its first line; a double click opens a large copy of it.
std::unique_ptr<FrameHook> stateReport(CatalogueFrame& frame);

// The shift report's password (Edit1) when the configured one is longer than
// the field holds: the field starts empty, and the window says why once.
std::unique_ptr<FrameHook> configuredPassword(CatalogueFrame& frame);

} // namespace frames

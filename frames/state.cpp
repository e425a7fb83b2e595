/*
 * Builds the memo that holds the state report, fills it line by line and opens a larger copy on a
 * double click. The memo's text is the only store of the report: clearReport and appendReportLine
 * change it, and reportLines splits it again for Memo1DblClick.
 */
#include "state.h"

#include "controls.h"
#include "state_big.h"

namespace frames {

void ReportMemo::mouseDoubleClickEvent(QMouseEvent* event) {
    QPlainTextEdit::mouseDoubleClickEvent(event);
    emit doubleClicked();
}

} // namespace frames

TStateFrame::TStateFrame(driver::CommandHost& host, QWidget* parent) : CommandFrame(host, "State", parent) {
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

void TStateFrame::clearReport() {
    Memo1->clear();
}

void TStateFrame::appendReportLine(const QString& line) {
    Memo1->appendPlainText(line);
}

QStringList TStateFrame::reportLines() const {
    const QString text = Memo1->toPlainText();
    // Splitting an empty text would give one empty line, so an empty memo is answered with an
    // empty list.
    return text.isEmpty() ? QStringList{} : text.split(QLatin1Char('\n'));
}

void TStateFrame::Memo1DblClick() {
    // No delete follows exec(): the dialog frees itself once it has finished.
    auto* big = new TFormStateBig(window());
    big->Memo1->clear();
    for (const QString& line : reportLines())
        big->Memo1->appendPlainText(line);
    big->exec();
}

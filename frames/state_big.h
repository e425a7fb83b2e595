#pragma once

#include <QDialog>

class QPlainTextEdit;

// The large state window: an editable copy of the state report in a bigger
// font. Each one lives only while it is shown; closing it destroys it.
class TFormStateBig : public QDialog {
    Q_OBJECT
public:
    explicit TFormStateBig(QWidget* parent);

    QPlainTextEdit* Memo1;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Over the middle of the window that opened it, placed by the bench
    // itself: without a window manager nobody else would.
    void centreOnOwner();
    void FormClose();
};

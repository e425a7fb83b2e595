#include "state_big.h"

#include "controls.h"

#include <QPlainTextEdit>

namespace {
constexpr int clientWidth = 837;
constexpr int clientHeight = 606;
} // namespace

TFormStateBig::TFormStateBig(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FormStateBig"));
    setWindowTitle(QStringLiteral("Запрос состояния..."));
    setFont(frames::fontOf("Tahoma", 11));
    setFixedSize(clientWidth, clientHeight);

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setGeometry(0, 0, clientWidth, clientHeight);
    Memo1->setFont(frames::fontOf("Courier New", 16));
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    connect(this, &QDialog::finished, this, &TFormStateBig::FormClose);
}

void TFormStateBig::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    centreOnOwner();
}

void TFormStateBig::centreOnOwner() {
    const QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
    if (!owner)
        return;
    QRect placed = geometry();
    placed.moveCenter(owner->geometry().center());
    // move() places the frame, which the window system draws around the client area.
    move(pos() + (placed.topLeft() - geometry().topLeft()));
}

void TFormStateBig::FormClose() {
    // Freed once it is closed, however it was closed: every double click makes
    // a window of its own.
    deleteLater();
}

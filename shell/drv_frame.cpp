#include "drv_frame.h"

#include "frames/controls.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QThread>

#include <algorithm>
#include <vector>

namespace {

constexpr int designHeight = 311;
constexpr int buttonColumnHeight = 243;
constexpr int logTop = 240;
constexpr int logHeight = 67;
// The hidden dispatcher's place as designed; it never shows.
constexpr int dispatcherTop = 232;
// The panels vanish for this long when the component menu item is taken.
constexpr int blinkMilliseconds = 150;

QPushButton* addCommandButton(QWidget* column, int number, int top, const QString& caption) {
    return frames::addButton(column, QStringLiteral("Button%1").arg(number).toLatin1().constData(),
                             QRect(shell::buttonLeft, top, shell::buttonWidth, shell::buttonHeight), caption);
}

QFrame* addPanel(QWidget* parent, const char* name, const QRect& geometry) {
    auto* panel = new QFrame(parent);
    panel->setObjectName(QString::fromLatin1(name));
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panel->setGeometry(geometry);
    return panel;
}

// The logo, drawn on every paint rather than kept as a bitmap, so that it is
// sharp at any screen scale.
class Logo : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        QLinearGradient gradient(0, 0, 0, height());
        gradient.setColorAt(0, QColor(0x80, 0x00, 0x00));
        gradient.setColorAt(1, QColor(0x40, 0x00, 0x00));
        painter.fillRect(rect(), gradient);
        painter.setPen(Qt::white);
        painter.setFont(frames::fontOf("Times New Roman", 22, true));
        painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("ККТ"));
    }
};

} // namespace

TDrvFrame::TDrvFrame(QWidget* parent) : QFrame(parent), log_(nullptr) {
    setObjectName(QStringLiteral("DrvFrame"));
    setFont(frames::formFont());
    resize(524, designHeight);

    Panel3 = addPanel(this, "Panel3", QRect(8, 8, 137, 49));
    Image1 = new Logo(Panel3);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(Panel3->contentsRect());

    Label1 = frames::addLabel(this, "Label1", 183, 32, QStringLiteral("Тест ФР"),
                              {.bold = true, .family = "Times New Roman"});
    Label1->setFont(frames::fontOf("Times New Roman", 24, true));
    frames::setTextColor(Label1, frames::maroon);
    Label1->setGeometry(183, 32, 107, 26);

    Panel5 = new QLabel(QStringLiteral("***"), this);
    Panel5->setObjectName(QStringLiteral("Panel5"));
    Panel5->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Panel5->setAlignment(Qt::AlignCenter);
    Panel5->setFont(frames::fontOf("Courier New", 16, true));
    frames::setTextColor(Panel5, frames::maroon);
    Panel5->setGeometry(332, 24, 185, 33);

    Panel1 = addPanel(this, "Panel1", QRect(8, 64, 137, buttonColumnHeight));
    Panel2 = addPanel(this, "Panel2", QRect(148, 64, 369, 169));
    Panel4 = addPanel(this, "Panel4", QRect(148, logTop, 369, logHeight));

    Memo1 = new QPlainTextEdit(Panel4);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setFrameStyle(QFrame::NoFrame);
    Memo1->setFont(frames::fontOf("Courier New", 11));
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The operator may click into the log, but Tab moves on past it.
    Memo1->setFocusPolicy(Qt::ClickFocus);
    Memo1->setTabChangesFocus(true);
    QPalette palette = Memo1->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Button));
    Memo1->setPalette(palette);
    log_ = shell::MemoLog(Memo1);

    // Each command's button at its place in the column, shown once the panel
    // is arranged; an extra button sets its code and dispatches through the
    // hidden Button9, the others choose their row directly. Made in the
    // order of their designer numbers, which is the keyboard's order.
    std::vector<int> numbers{shell::dispatcherButton};
    for (const auto& row : shell::commandColumn())
        numbers.push_back(row.button);
    std::sort(numbers.begin(), numbers.end());
    for (const int number : numbers) {
        const auto* row = shell::rowOfButton(number);
        auto* target = row ? addCommandButton(Panel1, number, row->top, row->caption)
                           : addCommandButton(Panel1, number, dispatcherTop, QStringLiteral(">>>"));
        target->hide();
        if (!row) {
            connect(target, &QPushButton::clicked, this, &TDrvFrame::Button9Click);
        } else if (row->extraCode == 0) {
            connect(target, &QPushButton::clicked, this, [this, row] { emit commandChosen(*row); });
        } else {
            connect(target, &QPushButton::clicked, this, [this, row] {
                OperationCode = row->extraCode;
                Button9Click();
            });
        }
        buttons_[number] = target;
    }
}

int TDrvFrame::neededHeight() {
    return designHeight - buttonColumnHeight + shell::columnHeight();
}

QPushButton* TDrvFrame::button(int number) const {
    const auto found = buttons_.find(number);
    return found == buttons_.end() ? nullptr : found->second;
}

void TDrvFrame::resizeEvent(QResizeEvent* event) {
    // The button column and the log grow with the panel's height.
    const int growth = height() - designHeight;
    Panel1->resize(Panel1->width(), buttonColumnHeight + growth);
    Panel4->resize(Panel4->width(), logHeight + growth);
    Memo1->setGeometry(Panel4->contentsRect());
    QFrame::resizeEvent(event);
}

void TDrvFrame::ArrangeButtons() {
    Panel5->setText(QStringLiteral("v2019y"));
    for (const auto& row : shell::commandColumn())
        button(row.button)->show();
}

QWidget* TDrvFrame::frameHost() const {
    return Panel2;
}

void TDrvFrame::setHeader(const QString& caption) {
    Panel5->setText(caption);
}

void TDrvFrame::setCommandButtonsEnabled(bool enabled) {
    for (const auto& row : shell::commandColumn())
        button(row.button)->setEnabled(enabled);
}

void TDrvFrame::blink() {
    // The column, the frame host and the log vanish for a moment and come
    // back: on purpose, so the operator sees that the component item was
    // taken even when nothing else changes.
    QWidget* blinking[] = {Panel1, Panel2, Panel4};
    for (auto* panel : blinking)
        panel->hide();
    QCoreApplication::processEvents();
    QThread::msleep(blinkMilliseconds);
    for (auto* panel : blinking)
        panel->show();
    QCoreApplication::processEvents();
}

void TDrvFrame::Button9Click() {
    if (const auto* row = shell::rowOfExtraCode(OperationCode))
        emit commandChosen(*row);
}

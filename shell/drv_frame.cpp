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

    logoPanel = addPanel(this, "Panel3", QRect(8, 8, 137, 49));
    logo = new Logo(logoPanel);
    logo->setObjectName(QStringLiteral("Image1"));
    logo->setGeometry(logoPanel->contentsRect());

    brand = frames::addLabel(this, "Label1", 183, 32, QStringLiteral("Тест ФР"),
                             {.bold = true, .family = "Times New Roman"});
    brand->setFont(frames::fontOf("Times New Roman", 24, true));
    frames::setTextColor(brand, frames::maroon);
    brand->setGeometry(183, 32, 107, 26);

    header = new QLabel(QStringLiteral("***"), this);
    header->setObjectName(QStringLiteral("Panel5"));
    header->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    header->setAlignment(Qt::AlignCenter);
    header->setFont(frames::fontOf("Courier New", 16, true));
    frames::setTextColor(header, frames::maroon);
    header->setGeometry(332, 24, 185, 33);

    buttonColumn = addPanel(this, "Panel1", QRect(8, 64, 137, buttonColumnHeight));
    frameHostPanel = addPanel(this, "Panel2", QRect(148, 64, 369, 169));
    logPanel = addPanel(this, "Panel4", QRect(148, logTop, 369, logHeight));

    logMemo = new QPlainTextEdit(logPanel);
    logMemo->setObjectName(QStringLiteral("Memo1"));
    logMemo->setFrameStyle(QFrame::NoFrame);
    logMemo->setFont(frames::fontOf("Courier New", 11));
    logMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The operator may click into the log, but Tab moves on past it.
    logMemo->setFocusPolicy(Qt::ClickFocus);
    logMemo->setTabChangesFocus(true);
    QPalette palette = logMemo->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Button));
    logMemo->setPalette(palette);
    log_ = shell::MemoLog(logMemo);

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
        auto* target = row ? addCommandButton(buttonColumn, number, row->top, row->caption)
                           : addCommandButton(buttonColumn, number, dispatcherTop, QStringLiteral(">>>"));
        target->hide();
        if (!row) {
            connect(target, &QPushButton::clicked, this, &TDrvFrame::dispatchByCode);
        } else if (row->extraCode == 0) {
            connect(target, &QPushButton::clicked, this, [this, row] { emit commandChosen(*row); });
        } else {
            connect(target, &QPushButton::clicked, this, [this, row] {
                operationCode_ = row->extraCode;
                dispatchByCode();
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
    buttonColumn->resize(buttonColumn->width(), buttonColumnHeight + growth);
    logPanel->resize(logPanel->width(), logHeight + growth);
    logMemo->setGeometry(logPanel->contentsRect());
    QFrame::resizeEvent(event);
}

void TDrvFrame::arrangeButtons() {
    header->setText(QStringLiteral("v2019y"));
    for (const auto& row : shell::commandColumn())
        button(row.button)->show();
}

QWidget* TDrvFrame::frameHost() const {
    return frameHostPanel;
}

void TDrvFrame::setHeader(const QString& caption) {
    header->setText(caption);
}

void TDrvFrame::setCommandButtonsEnabled(bool enabled) {
    for (const auto& row : shell::commandColumn())
        button(row.button)->setEnabled(enabled);
}

void TDrvFrame::blink() {
    // The column, the frame host and the log vanish for a moment and come
    // back: on purpose, so the operator sees that the component item was
    // taken even when nothing else changes.
    QWidget* blinking[] = {buttonColumn, frameHostPanel, logPanel};
    for (auto* panel : blinking)
        panel->hide();
    QCoreApplication::processEvents();
    QThread::msleep(blinkMilliseconds);
    for (auto* panel : blinking)
        panel->show();
    QCoreApplication::processEvents();
}

void TDrvFrame::dispatchByCode() {
    if (const auto* row = shell::rowOfExtraCode(operationCode_))
        emit commandChosen(*row);
}

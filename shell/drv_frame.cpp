/*
 * Builds the command panel at fixed design positions, later rearranges its button column from the
 * command table, and turns clicks into commandChosen. A button whose row has extraCode 0 emits its
 * row directly; an extra button first stores its code in OperationCode, and Button9Click looks the
 * row up by that code. The constructor connects the first kind and ArrangeButtons the second.
 * Height beyond the design size goes to the button column and the log alone.
 */
#include "drv_frame.h"

#include "frames/controls.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QThread>

namespace {

// At this height the column (64 + 243) and the log panel (240 + 67) both end at 307, so equal
// growth keeps their bottoms level.
constexpr int designHeight = 311;
constexpr int buttonColumnHeight = 243;
constexpr int logTop = 240;
constexpr int logHeight = 67;
// The panels vanish for this long when the component menu item is taken.
constexpr int blinkMilliseconds = 150;

QFrame* addPanel(QWidget* parent, const char* name, const QRect& geometry) {
    auto* panel = new QFrame(parent);
    panel->setObjectName(QString::fromLatin1(name));
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panel->setGeometry(geometry);
    return panel;
}

QPixmap logo(const QSize& size) {
    QPixmap picture(size);
    QPainter painter(&picture);
    QLinearGradient gradient(0, 0, 0, size.height());
    gradient.setColorAt(0, QColor(0x80, 0x00, 0x00));
    gradient.setColorAt(1, QColor(0x40, 0x00, 0x00));
    // A new pixmap has undefined content, so the gradient must cover all of it.
    painter.fillRect(picture.rect(), gradient);
    painter.setPen(Qt::white);
    painter.setFont(frames::fontOf("Times New Roman", 22, true));
    painter.drawText(picture.rect(), Qt::AlignCenter, QStringLiteral("ККТ"));
    return picture;
}

// Captions and places of the buttons as designed, before ArrangeButtons.
// Button9 is hidden from the start: it never shows, it only dispatches the
// extra buttons.
struct DesignedButton {
    int top;
    const char* caption;
    bool visible;
};
// The index is the designer number less one: Button8 is the eighth entry, at top 8. Button6 and
// Button7 stay hidden until ArrangeButtons shows them.
constexpr DesignedButton designedButtons[16] = {
    {36, "Продажа", true},  {64, "Текст", true},   {92, "Скидка", true},  {148, "Отмена", true},
    {120, "Закрыть", true}, {176, "Смена", false}, {204, "Отчет", false}, {8, "Запрос состояния", true},
    {232, ">>>", false},    {260, "", true},       {288, "", true},       {316, "", true},
    {344, "", true},        {372, "", true},       {400, "", true},       {428, "", true},
};

} // namespace

TDrvFrame::TDrvFrame(QWidget* parent) : QFrame(parent), log_(nullptr) {
    setObjectName(QStringLiteral("DrvFrame"));
    setFont(frames::formFont());
    // Qt holds back the resize event of a widget not yet shown, so resizeEvent does not run here,
    // before the panels exist.
    resize(524, designHeight);

    Panel3 = addPanel(this, "Panel3", QRect(8, 8, 137, 49));
    Image1 = new QLabel(Panel3);
    Image1->setObjectName(QStringLiteral("Image1"));
    // addPanel has already set the frame style, so this rectangle leaves the sunken border free.
    // The logo below is drawn to the size set here.
    Image1->setGeometry(Panel3->contentsRect());
    Image1->setScaledContents(true);
    Image1->setPixmap(logo(Image1->size()));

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
    QPalette palette = Memo1->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Button));
    Memo1->setPalette(palette);
    // Replaces the log made on a null memo in the initialiser list, since Memo1 exists only now.
    log_ = shell::MemoLog(Memo1);

    for (int number = 1; number <= 16; ++number) {
        const auto& design = designedButtons[number - 1];
        auto* button =
            frames::addButton(Panel1, QStringLiteral("Button%1").arg(number).toLatin1().constData(),
                              QRect(8, design.top, 121, 25), QString::fromUtf8(design.caption));
        button->setVisible(design.visible);
        buttons_[number - 1] = button;
    }
    // Buttons with a handler of their own answer from the start; the extra
    // buttons only once the panel is arranged.
    for (const auto& row : shell::commandTable()) {
        // The captured row belongs to the static table, so the reference outlives this loop and
        // the panel.
        if (row.extraCode == 0)
            connect(button(row.button), &QPushButton::clicked, this,
                    [this, &row] { emit commandChosen(row); });
    }
    connect(button(9), &QPushButton::clicked, this, &TDrvFrame::Button9Click);
}

void TDrvFrame::resizeEvent(QResizeEvent* event) {
    // The button column and the log grow with the panel's height.
    const int growth = height() - designHeight;
    // In a panel 400 high, growth is 89: the column becomes 332 high and the log panel 156.
    Panel1->resize(Panel1->width(), buttonColumnHeight + growth);
    Panel4->resize(Panel4->width(), logHeight + growth);
    // Memo1 is in no layout, so it must be refitted here, after Panel4 has its new size.
    Memo1->setGeometry(Panel4->contentsRect());
    QFrame::resizeEvent(event);
}

// Must run only once: a second call would connect the extra buttons again, and one click would
// then emit commandChosen twice.
void TDrvFrame::ArrangeButtons() {
    const int left = button(8)->x();
    Panel5->setText(QStringLiteral("v2019y"));
    for (const auto& row : shell::commandTable()) {
        auto* target = button(row.button);
        target->move(left, row.top);
        target->setText(QString::fromUtf8(row.caption));
        // Button9 has no row, so this never reveals it.
        target->show();
        if (row.extraCode != 0)
            connect(target, &QPushButton::clicked, this, [this, target] { OnExtButtonClick(target); });
    }
}

QWidget* TDrvFrame::frameHost() const {
    return Panel2;
}

void TDrvFrame::setHeader(const QString& caption) {
    Panel5->setText(caption);
}

// Goes by the table, so Button9 keeps its state.
void TDrvFrame::setCommandButtonsEnabled(bool enabled) {
    for (const auto& row : shell::commandTable())
        button(row.button)->setEnabled(enabled);
}

void TDrvFrame::blink() {
    // The column, the frame host and the log vanish for a moment and come
    // back: on purpose, so the operator sees that the component item was
    // taken even when nothing else changes.
    QWidget* blinking[] = {Panel1, Panel2, Panel4};
    for (auto* panel : blinking)
        panel->hide();
    // msleep blocks this thread, so the hiding has to be painted before it.
    QCoreApplication::processEvents();
    QThread::msleep(blinkMilliseconds);
    // Showing a panel does not reveal children hidden on their own account, so Button9 stays
    // hidden.
    for (auto* panel : blinking)
        panel->show();
    QCoreApplication::processEvents();
}

// For Button12 the loop stores 10, and Button9Click then finds the row with code 10, which is
// Button12's own. A sender that is no extra button leaves the former code in place.
void TDrvFrame::OnExtButtonClick(QPushButton* sender) {
    for (const auto& row : shell::commandTable()) {
        if (row.extraCode != 0 && button(row.button) == sender)
            OperationCode = row.extraCode;
    }
    Button9Click();
}

// The code starts at 0, for which rowOfExtraCode gives null, so nothing is emitted. It is not
// cleared after use.
void TDrvFrame::Button9Click() {
    if (const auto* row = shell::rowOfExtraCode(OperationCode))
        emit commandChosen(*row);
}

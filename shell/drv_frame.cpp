#include "drv_frame.h"

#include "main_form.h"

#include "frames/cancel.h"
#include "frames/close.h"
#include "frames/controls.h"
#include "frames/discont.h"
#include "frames/ean.h"
#include "frames/inn.h"
#include "frames/open_check.h"
#include "frames/open_smen.h"
#include "frames/sale.h"
#include "frames/smen_report.h"
#include "frames/state.h"
#include "frames/tel_email.h"
#include "frames/text.h"
#include "frames/wnesenie.h"
#include "frames/wozwrat.h"
#include "frames/wyplata.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {

constexpr int designHeight = 311;
constexpr int buttonColumnHeight = 243;
constexpr int logTop = 240;
constexpr int logHeight = 67;
constexpr int buttonStep = 28;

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

// Captions and places of the buttons as designed, before ArrangeButtons.
struct DesignedButton {
    int top;
    const char* caption;
    bool visible;
};
constexpr DesignedButton designedButtons[16] = {
    {36, "Продажа", true},  {64, "Текст", true},   {92, "Скидка", true},  {148, "Отмена", true},
    {120, "Закрыть", true}, {176, "Смена", false}, {204, "Отчет", false}, {8, "Запрос состояния", true},
    {232, ">>>", true},     {260, "", true},       {288, "", true},       {316, "", true},
    {344, "", true},        {372, "", true},       {400, "", true},       {428, "", true},
};

} // namespace

TDrvFrame::TDrvFrame(TForm1& form, QWidget* parent) : QFrame(parent), form_(form) {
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

    for (int number = 1; number <= 16; ++number) {
        const auto& design = designedButtons[number - 1];
        auto* button =
            frames::addButton(Panel1, QStringLiteral("Button%1").arg(number).toLatin1().constData(),
                              QRect(8, design.top, 121, 25), QString::fromUtf8(design.caption));
        button->setVisible(design.visible);
        buttons_[number - 1] = button;
    }
    const std::pair<int, void (TDrvFrame::*)()> handlers[] = {
        {1, &TDrvFrame::Button1Click},   {2, &TDrvFrame::Button2Click}, {3, &TDrvFrame::Button3Click},
        {4, &TDrvFrame::Button4Click},   {5, &TDrvFrame::Button5Click}, {6, &TDrvFrame::Button6Click},
        {7, &TDrvFrame::Button7Click},   {8, &TDrvFrame::Button8Click}, {9, &TDrvFrame::Button9Click},
        {16, &TDrvFrame::Button16Click},
    };
    for (const auto& [number, handler] : handlers)
        connect(button(number), &QPushButton::clicked, this, handler);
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
    const int left = button(8)->x();
    Panel5->setText(QStringLiteral("v2019y"));
    button(4)->setText(QStringLiteral("Отмена чека"));

    // Each new place is read at the moment of the step, as the buttons move.
    const auto place = [left](QPushButton* target, int top) { target->move(left, top); };
    const auto extra = [&](int number, int top, const char* caption) {
        place(button(number), top);
        button(number)->setText(QString::fromUtf8(caption));
        connect(button(number), &QPushButton::clicked, this,
                [this, number] { OnExtButtonClick(button(number)); });
    };
    extra(12, button(2)->y(), "Возврат");
    extra(10, button(3)->y(), "Внесение");
    extra(11, button(5)->y(), "Выплата");
    extra(13, button(4)->y(), "Тел. или E-mail");
    extra(14, button(13)->y() + buttonStep, "ИНН клиента");
    extra(15, button(14)->y() + buttonStep, "Печать EAN");
    place(button(2), button(15)->y() + buttonStep);
    place(button(3), button(2)->y() + buttonStep);
    place(button(5), button(3)->y() + buttonStep);
    place(button(4), button(5)->y() + buttonStep);
    place(button(6), button(4)->y() + buttonStep);
    button(6)->setText(QStringLiteral("Открыть смену"));
    button(6)->show();
    place(button(7), button(6)->y() + buttonStep);
    button(7)->setText(QStringLiteral("Сменный отчет"));
    button(7)->show();
    place(button(16), button(7)->y() + buttonStep);
    button(16)->setText(QStringLiteral("Открыть чек"));
}

void TDrvFrame::showFrame(const QString& caption, frames::CommandFrame* frame) {
    Panel5->setText(caption);
    if (form_.CurrentFrame)
        form_.CurrentFrame->hide();
    frame->Prepare();
    form_.CurrentFrame = frame;
    frame->show();
    Memo1->clear();
    QCoreApplication::processEvents();
}

void TDrvFrame::Button1Click() {
    showFrame(QStringLiteral("ПРОДАЖА"), form_.SaleFrame);
}
void TDrvFrame::Button2Click() {
    showFrame(QStringLiteral("ТЕКСТ"), form_.TextFrame);
}
void TDrvFrame::Button3Click() {
    showFrame(QStringLiteral("СКИДКА/НАДБАВКА"), form_.DiscontFrame);
}
void TDrvFrame::Button4Click() {
    showFrame(QStringLiteral("ОТМЕНА ЧЕКА"), form_.CancelFrame);
}
void TDrvFrame::Button5Click() {
    showFrame(QStringLiteral("ЗАКРЫТЬ ЧЕК"), form_.CloseFrame);
}
void TDrvFrame::Button6Click() {
    showFrame(QStringLiteral("ОТКРЫТЬ СМЕНУ"), form_.OpenSmenFrame);
}
void TDrvFrame::Button7Click() {
    showFrame(QStringLiteral("СМЕННЫЙ ОТЧЕТ"), form_.SmenReportFrame);
}
void TDrvFrame::Button8Click() {
    showFrame(QStringLiteral("ЗАПРОС СОСТОЯНИЯ"), form_.StateFrame);
}
void TDrvFrame::Button16Click() {
    showFrame(QStringLiteral("ОТКРЫТЬ ЧЕК"), form_.OpenCheckFrame);
}

void TDrvFrame::OnExtButtonClick(QPushButton* sender) {
    const std::pair<QPushButton*, std::uint8_t> codes[] = {
        {button(10), 7},  {button(11), 8},  {button(12), 10},
        {button(13), 15}, {button(14), 16}, {button(15), 17},
    };
    for (const auto& [extraButton, code] : codes) {
        if (extraButton == sender)
            form_.OperationCode = code;
    }
    Button9Click();
}

void TDrvFrame::Button9Click() {
    switch (form_.OperationCode) {
    case 7:
        return showFrame(QStringLiteral("ВНЕСЕНИЕ"), form_.WnesenieFrame);
    case 8:
        return showFrame(QStringLiteral("ВЫПЛАТА"), form_.WyplataFrame);
    case 10:
        return showFrame(QStringLiteral("ВОЗВРАТ"), form_.WozwratFrame);
    case 15:
        return showFrame(QStringLiteral("Тел. или E-mail"), form_.TelEmailFrame);
    case 16:
        return showFrame(QStringLiteral("ИНН клиента"), form_.InnFrame);
    case 17:
        return showFrame(QStringLiteral("Печать EAN"), form_.EanFrame);
    default:
        return;
    }
}

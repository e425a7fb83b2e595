#include "smen_report.h"

#include "controls.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {
constexpr int passwordMaxLength = 10;
}

TSmenReportFrame::TSmenReportFrame(driver::CommandHost& host, QWidget* parent)
    : CommandFrame(host, "SmenReport", parent) {
    using namespace frames;
    Label1 = addLabel(this, "Label1", 16, 16, QStringLiteral("Признак операции:"));
    ComboBox1 = addPickList(this, "ComboBox1", QRect(16, 35, 116, 22),
                            {QStringLiteral("Без гашения"), QStringLiteral("С гашением")});
    Label2 = addLabel(this, "Label2", 152, 17, QStringLiteral("Пароль оператора:"));
    Edit1 = addEdit(this, "Edit1", QRect(152, 36, 137, 21), initialText("Edit1"), passwordMaxLength);
    // The password is a secret: masked on screen, never written to the log.
    Edit1->setEchoMode(QLineEdit::Password);
    Label6 = addLabel(this, "Label6", 152, 62, QStringLiteral("Внимание!"), {.maroon = true, .bold = true});
    Label7 = addLabel(this, "Label7", 152, 74, QStringLiteral("Пароль оператора- ТОЛЬКО ЦИФРЫ!"),
                      {.maroon = true});
    frames::setTabOrder({ComboBox1, Edit1, Button1});
}

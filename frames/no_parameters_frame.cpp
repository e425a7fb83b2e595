#include "no_parameters_frame.h"

#include "controls.h"

#include <QLabel>

namespace frames {

NoParametersFrame::NoParametersFrame(driver::CommandHost& host, const char* objectName, const char* method,
                                     QWidget* parent)
    : CommandFrame(host, objectName, parent), method_(method) {
    Label1 = addLabel(this, "Label1", QRect(80, 60, 199, 13),
                      QStringLiteral("Данная команда не имеет параметров"), {.maroon = true});
}

void NoParametersFrame::Button1Click() {
    driver::runCommand(host, driver::Command(method_, driver::ErrorReport::Full));
}

} // namespace frames

/*
 * Adds a single maroon notice above the shared strip; the execute button still runs the unit's
 * command.
 */
#include "no_parameters_frame.h"

#include "controls.h"

#include <QLabel>

namespace frames {

NoParametersFrame::NoParametersFrame(driver::CommandHost& host, std::string_view unit, QWidget* parent)
    : CommandFrame(host, unit, parent) {
    Label1 = addLabel(this, "Label1", 80, 60, QStringLiteral("Данная команда не имеет параметров"),
                      {.maroon = true});
}

} // namespace frames

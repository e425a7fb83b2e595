#include "wozwrat.h"

namespace {

using C = frames::ItemFrame::Control;

} // namespace

// The return shows the driver's own error number and description on failure.
TWozwratFrame::TWozwratFrame(driver::CommandHost& host, QWidget* parent)
    : ItemFrame(host,
                {"WozwratFrame",
                 "CashBack",
                 driver::ErrorReport::Full,
                 {C::Edit1, C::Edit2, C::Edit3, C::CheckBox2, C::CheckBox1, C::ComboBox1, C::ComboBox2,
                  C::Button1, C::ComboBox3, C::CheckBox3}},
                parent) {}

/*
 * Sets up ItemFrame for the "Wozwrat" command by handing it that name and an ordered list of ten
 * controls.
 */
#include "wozwrat.h"

namespace {

using C = frames::ItemFrame::Control;

} // namespace

TWozwratFrame::TWozwratFrame(driver::CommandHost& host, QWidget* parent)
    : ItemFrame(host,
                {"Wozwrat",
                 {C::Edit1, C::Edit2, C::Edit3, C::CheckBox2, C::CheckBox1, C::ComboBox1, C::ComboBox2,
                  C::Button1, C::ComboBox3, C::CheckBox3}},
                parent) {}

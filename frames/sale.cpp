/*
 * Gives ItemFrame the "Sale" unit and a keyboard order that reaches Button1 before the check boxes
 * and ComboBox3.
 */
#include "sale.h"

namespace {

using C = frames::ItemFrame::Control;

} // namespace

TSaleFrame::TSaleFrame(driver::CommandHost& host, QWidget* parent)
    : ItemFrame(host,
                {"Sale",
                 {C::Edit1, C::Edit2, C::Edit3, C::ComboBox1, C::ComboBox2, C::Button1, C::CheckBox1,
                  C::CheckBox2, C::ComboBox3, C::CheckBox3}},
                parent) {}

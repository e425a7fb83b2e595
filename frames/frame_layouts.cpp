// Where each frame's controls stand, as the frames were designed. What a
// field's control shows (its caption, items, initial value, limit, capitals,
// masking) comes from the command catalogue; these tables only place it.
#include "frame_layouts.h"

#include "frame_hooks.h"

#include <map>

namespace frames {

namespace {

using Kind = LayoutRow::Kind;
using Fill = LayoutRow::Fill;
using Shown = LayoutRow::Shown;

// A label sized to its text at x, y.
QRect at(int x, int y) {
    return QRect(x, y, 0, 0);
}

constexpr LabelStyle warning{.maroon = true, .bold = true};
constexpr LabelStyle note{.maroon = true};
// The edition mark in the corner of some frames.
constexpr LabelStyle edition{.bold = true, .family = "Tahoma"};

LayoutRow attention() {
    return {.name = "Label6",
            .kind = Kind::Label,
            .geometry = at(16, 8),
            .text = QStringLiteral("Внимание!"),
            .style = warning};
}

LayoutRow hint(const QString& text) {
    return {.name = "Label7", .kind = Kind::Label, .geometry = at(16, 20), .text = text, .style = note};
}

LayoutRow caption(const char* name, QRect geometry, const char* field, Shown shown = Shown::Always) {
    return {.name = name, .kind = Kind::Label, .geometry = geometry, .field = field, .shown = shown};
}

// The sale and the return: the same controls in another keyboard order.
FrameLayout itemLine(std::vector<const char*> tabOrder) {
    return {
        .rows = {attention(),
                 hint(QStringLiteral("Количество и цена вводятся через точку.")),
                 {.name = "Label10",
                  .kind = Kind::Label,
                  .geometry = at(309, 3),
                  .text = QStringLiteral("v2019y"),
                  .style = edition,
                  .shown = Shown::FromFirstShowing},
                 caption("Label1", at(16, 40), "Edit1"),
                 {.name = "Edit1", .kind = Kind::Edit, .geometry = QRect(16, 56, 201, 21), .field = "Edit1"},
                 {.name = "CheckBox2",
                  .kind = Kind::Tick,
                  .geometry = QRect(223, 39, 127, 17),
                  .field = "CheckBox2",
                  .shown = Shown::FromFirstShowing},
                 // Each showing ticks "Приход" again.
                 {.name = "CheckBox1",
                  .kind = Kind::Tick,
                  .geometry = QRect(224, 60, 57, 17),
                  .field = "CheckBox1",
                  .fill = Fill::OnShowing},
                 {.name = "CheckBox3",
                  .kind = Kind::Tick,
                  .geometry = QRect(288, 60, 57, 17),
                  .text = QStringLiteral("Расход"),
                  .shown = Shown::FromFirstShowing},
                 caption("Label2", at(16, 80), "Edit2"),
                 {.name = "Edit2", .kind = Kind::Edit, .geometry = QRect(16, 96, 49, 21), .field = "Edit2"},
                 caption("Label3", at(72, 80), "Edit3"),
                 {.name = "Edit3", .kind = Kind::Edit, .geometry = QRect(72, 96, 60, 21), .field = "Edit3"},
                 caption("Label4", at(138, 80), "ComboBox1"),
                 {.name = "ComboBox1",
                  .kind = Kind::PickList,
                  .geometry = QRect(138, 96, 57, 21),
                  .field = "ComboBox1",
                  .itemHeight = 15,
                  .fill = Fill::OnShowing},
                 caption("Label11", at(207, 80), "ComboBox3", Shown::FromFirstShowing),
                 {.name = "ComboBox3",
                  .kind = Kind::PickList,
                  .geometry = QRect(207, 96, 144, 21),
                  .field = "ComboBox3",
                  .itemHeight = 15,
                  .fill = Fill::OnShowing},
                 // The tax group stands under the payment method and gives
                 // way to it at the first showing.
                 caption("Label5", at(207, 81), "ComboBox2", Shown::UntilFirstShowing),
                 {.name = "ComboBox2",
                  .kind = Kind::PickList,
                  .geometry = QRect(207, 97, 73, 21),
                  .field = "ComboBox2",
                  .itemHeight = 15,
                  .shown = Shown::UntilFirstShowing}},
        .tabOrder = std::move(tabOrder),
        .hook = incomeExpensePair};
}

// Deposit and payout: one amount; the execute button sits higher than in the
// other frames.
FrameLayout cash(std::vector<const char*> tabOrder) {
    return {.rows = {caption("Label1", at(16, 16), "SumEdit"),
                     {.name = "SumEdit",
                      .kind = Kind::Edit,
                      .geometry = QRect(16, 35, 97, 21),
                      .field = "SumEdit"}},
            .tabOrder = std::move(tabOrder),
            .executeTop = 128};
}

std::map<std::string_view, FrameLayout> designedLayouts() {
    std::map<std::string_view, FrameLayout> layouts;
    layouts["Sale"] = itemLine({"Edit1", "Edit2", "Edit3", "ComboBox1", "ComboBox2", "Button1", "CheckBox1",
                                "CheckBox2", "ComboBox3", "CheckBox3"});
    layouts["Wozwrat"] = itemLine({"Edit1", "Edit2", "Edit3", "CheckBox2", "CheckBox1", "ComboBox1",
                                   "ComboBox2", "Button1", "ComboBox3", "CheckBox3"});
    layouts["Discont"] = {.rows = {attention(),
                                   hint(QStringLiteral("Ставка вводится через точку.")),
                                   caption("Label4", at(16, 40), "ComboBox1"),
                                   {.name = "ComboBox1",
                                    .kind = Kind::PickList,
                                    .geometry = QRect(16, 56, 73, 21),
                                    .field = "ComboBox1",
                                    .itemHeight = 15},
                                   caption("Label1", at(96, 40), "ComboBox2"),
                                   {.name = "ComboBox2",
                                    .kind = Kind::PickList,
                                    .geometry = QRect(96, 56, 89, 22),
                                    .field = "ComboBox2",
                                    .itemHeight = 16},
                                   caption("Label2", at(192, 40), "Edit2"),
                                   {.name = "Edit2",
                                    .kind = Kind::Edit,
                                    .geometry = QRect(192, 56, 145, 21),
                                    .field = "Edit2"}},
                          .tabOrder = {"Edit2", "ComboBox1", "Button1", "ComboBox2"}};
    // Each showing resets the payment type; the sum stays as typed.
    layouts["Close"] = {.rows = {attention(),
                                 hint(QStringLiteral("Значение суммы вводиться через точку.")),
                                 caption("Label4", at(16, 40), "ComboBox1"),
                                 {.name = "ComboBox1",
                                  .kind = Kind::PickList,
                                  .geometry = QRect(16, 56, 89, 21),
                                  .field = "ComboBox1",
                                  .itemHeight = 15,
                                  .fill = Fill::OnShowing},
                                 caption("Label3", at(112, 40), "Edit3"),
                                 {.name = "Edit3",
                                  .kind = Kind::Edit,
                                  .geometry = QRect(112, 56, 105, 21),
                                  .field = "Edit3"}},
                        .tabOrder = {"Edit3", "ComboBox1", "Button1"}};
    layouts["Text"] = {
        .rows = {{.name = "Label6",
                  .kind = Kind::Label,
                  .geometry = QRect(16, 8, 64, 13),
                  .text = QStringLiteral("Внимание!"),
                  .style = warning},
                 {.name = "Label7",
                  .kind = Kind::Label,
                  .geometry = QRect(16, 20, 195, 13),
                  .text = QStringLiteral("Наименование не более 24 символов."),
                  .style = note},
                 caption("Label1", QRect(16, 40, 33, 13), "Edit1"),
                 {.name = "Edit1", .kind = Kind::Edit, .geometry = QRect(16, 56, 201, 21), .field = "Edit1"},
                 {.name = "CheckBox1",
                  .kind = Kind::Tick,
                  .geometry = QRect(223, 60, 121, 17),
                  .field = "CheckBox1"},
                 caption("Label2", QRect(16, 83, 145, 13), "ComboBox1"),
                 {.name = "ComboBox1",
                  .kind = Kind::PickList,
                  .geometry = QRect(16, 99, 145, 22),
                  .field = "ComboBox1",
                  .itemHeight = 16,
                  .fill = Fill::AtStartAndOnShowing},
                 caption("Label3", QRect(223, 83, 85, 13), "ComboBox2"),
                 {.name = "ComboBox2",
                  .kind = Kind::PickList,
                  .geometry = QRect(223, 99, 130, 22),
                  .field = "ComboBox2",
                  .itemHeight = 16,
                  .fill = Fill::AtStartAndOnShowing}},
        .tabOrder = {"Edit1", "Button1", "CheckBox1", "ComboBox2", "ComboBox1"},
        .hook = wideFontTick};
    layouts["Wnesenie"] = cash({"Button1", "SumEdit"});
    layouts["Wyplata"] = cash({"SumEdit", "Button1"});
    layouts["TelEmail"] = {
        .rows = {{.name = "Label10",
                  .kind = Kind::Label,
                  .geometry = at(311, 3),
                  .text = QStringLiteral("v2019y"),
                  .style = edition},
                 caption("Label1", at(16, 16), "ComboBox1"),
                 {.name = "ComboBox1",
                  .kind = Kind::PickList,
                  .geometry = QRect(16, 35, 145, 22),
                  .field = "ComboBox1",
                  .itemHeight = 16},
                 caption("Label2", at(16, 63), "Edit1"),
                 {.name = "Edit1", .kind = Kind::Edit, .geometry = QRect(16, 82, 337, 21), .field = "Edit1"}},
        .tabOrder = {"Button1", "ComboBox1", "Edit1"}};
    layouts["Inn"] = {
        .rows =
            {caption("Label1", at(16, 10), "ComboBox1"),
             {.name = "ComboBox1",
              .kind = Kind::PickList,
              .geometry = QRect(16, 27, 116, 22),
              .field = "ComboBox1",
              .itemHeight = 16},
             caption("Label2", at(16, 53), "Edit1"),
             {.name = "Edit1", .kind = Kind::Edit, .geometry = QRect(16, 69, 337, 21), .field = "Edit1"},
             caption("Label3", at(16, 92), "Edit2"),
             {.name = "Edit2", .kind = Kind::Edit, .geometry = QRect(16, 107, 116, 21), .field = "Edit2"}},
        .tabOrder = {"Button1", "ComboBox1", "Edit1", "Edit2"}};
    layouts["Ean"] = {
        .rows = {caption("Label2", at(16, 23), "Edit1"),
                 {.name = "Edit1", .kind = Kind::Edit, .geometry = QRect(16, 42, 169, 21), .field = "Edit1"}},
        .tabOrder = {"Button1", "Edit1"}};
    layouts["State"] = {.rows = {{.name = "Memo1", .kind = Kind::Report, .geometry = QRect(8, 8, 345, 121)}},
                        .hook = stateReport};
    layouts["SmenReport"] = {
        .rows = {caption("Label1", at(16, 16), "ComboBox1"),
                 {.name = "ComboBox1",
                  .kind = Kind::PickList,
                  .geometry = QRect(16, 35, 116, 22),
                  .field = "ComboBox1"},
                 caption("Label2", at(152, 17), "Edit1"),
                 {.name = "Edit1", .kind = Kind::Edit, .geometry = QRect(152, 36, 137, 21), .field = "Edit1"},
                 {.name = "Label6",
                  .kind = Kind::Label,
                  .geometry = at(152, 62),
                  .text = QStringLiteral("Внимание!"),
                  .style = warning},
                 {.name = "Label7",
                  .kind = Kind::Label,
                  .geometry = at(152, 74),
                  .text = QStringLiteral("Пароль оператора- ТОЛЬКО ЦИФРЫ!"),
                  .style = note}},
        .tabOrder = {"ComboBox1", "Edit1", "Button1"},
        .hook = configuredPassword};
    // OpenCheck, Cancel and OpenSmen have no fields: plainLayout says so.
    return layouts;
}

} // namespace

const FrameLayout* layoutOf(std::string_view unit) {
    static const auto layouts = designedLayouts();
    const auto found = layouts.find(unit);
    return found == layouts.end() ? nullptr : &found->second;
}

} // namespace frames

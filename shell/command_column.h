#pragma once

#include "driver/catalogue.h"

#include <QString>

#include <cstdint>
#include <span>
#include <string_view>

// The command panel's column, one row per catalogue entry, top to bottom in
// the order of the entries' ColumnButton::row. Everything in it comes from
// the catalogue: a new entry gets its button, its place and its frame.
namespace shell {

struct CommandRow {
    const driver::CatalogueEntry* command;
    int button;            // the designer number of its button (Button1, Button2, ...)
    QString caption;       // the button's caption
    int top;               // the button's top in the column
    QString header;        // the panel's header caption while the frame is shown
    std::string_view unit; // the frame unit and catalogue entry
    // The busy lock covers the frame's execute button. Only six frames have
    // it; the others' execute buttons stay enabled while a command runs, as
    // the operator has always known them.
    bool locked;
    // The code by which an extra button selects its frame through the
    // panel's hidden dispatcher Button9; 0 for a button with a handler of its
    // own.
    std::uint8_t extraCode;
};

// The designer number of the hidden dispatcher of the extra buttons.
inline constexpr int dispatcherButton = 9;

std::span<const CommandRow> commandColumn();

// The row of a button or of an extra code; null when none has it.
const CommandRow* rowOfButton(int button);
const CommandRow* rowOfExtraCode(std::uint8_t code);

// The column's geometry: each button 121 x 25 at left 8, the first at top 8,
// one every 28 pixels; the column is as high as its buttons and a margin.
inline constexpr int buttonLeft = 8;
inline constexpr int buttonWidth = 121;
inline constexpr int buttonHeight = 25;
int columnHeight();

} // namespace shell

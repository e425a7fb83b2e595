#pragma once

#include "driver/command_run.h"

#include <cstdint>
#include <span>
#include <string_view>

class QWidget;

namespace frames {
class CommandFrame;
}

// The command panel's column, one row per command, top to bottom. Adding a
// command is one catalogue entry, one frame unit and one row here.
namespace shell {

struct CommandRow {
    int button;            // the designer number of its button in the column (Button1 … Button16)
    const char* caption;   // the button's caption once the panel is arranged
    int top;               // the button's top in the arranged column
    const char* header;    // the panel's header caption while the frame is shown
    std::string_view unit; // the frame unit and catalogue entry
    frames::CommandFrame* (*createFrame)(driver::CommandHost& host, QWidget* parent);
    // The busy lock covers the frame's execute button. Only six frames have
    // it; the others' execute buttons stay enabled while a command runs, as
    // the operator has always known them.
    bool locked;
    // The code by which an extra button (Button10 to Button15) selects its
    // frame through the hidden dispatcher Button9; 0 for a button with a
    // handler of its own.
    std::uint8_t extraCode;
};

std::span<const CommandRow> commandTable();

// The row of a button or of an extra code; null when none has it.
const CommandRow* rowOfButton(int button);
const CommandRow* rowOfExtraCode(std::uint8_t code);

} // namespace shell

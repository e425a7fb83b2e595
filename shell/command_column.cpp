#include "command_column.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace shell {

namespace {

constexpr int firstTop = 8;
constexpr int pitch = 28;
// Below the last button, inside the column's bevel.
constexpr int bottomMargin = 5;

QString qText(std::u16string_view text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

std::vector<CommandRow> columnOfTheCatalogue() {
    std::vector<const driver::CatalogueEntry*> entries;
    for (const auto& entry : driver::catalogue())
        entries.push_back(&entry);
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto* a, const auto* b) { return a->button.row < b->button.row; });
    std::vector<CommandRow> rows;
    for (const auto* entry : entries) {
        const auto& button = entry->button;
        const bool taken = std::any_of(rows.begin(), rows.end(),
                                       [&](const CommandRow& row) { return row.button == button.number; });
        if (button.number <= 0 || button.number == dispatcherButton || taken)
            throw std::logic_error("the command " + std::string(entry->unit) +
                                   " has no button number of its own");
        rows.push_back({.command = entry,
                        .button = button.number,
                        .caption = qText(button.caption),
                        .top = firstTop + static_cast<int>(rows.size()) * pitch,
                        .header = qText(button.header),
                        .unit = entry->unit,
                        .locked = button.locksExecute,
                        .extraCode = button.extraCode});
    }
    return rows;
}

} // namespace

std::span<const CommandRow> commandColumn() {
    static const std::vector<CommandRow> rows = columnOfTheCatalogue();
    return rows;
}

const CommandRow* rowOfButton(int button) {
    const auto rows = commandColumn();
    const auto found = std::find_if(rows.begin(), rows.end(),
                                    [button](const CommandRow& row) { return row.button == button; });
    return found == rows.end() ? nullptr : &*found;
}

const CommandRow* rowOfExtraCode(std::uint8_t code) {
    if (code == 0)
        return nullptr;
    const auto rows = commandColumn();
    const auto found = std::find_if(rows.begin(), rows.end(),
                                    [code](const CommandRow& row) { return row.extraCode == code; });
    return found == rows.end() ? nullptr : &*found;
}

int columnHeight() {
    const auto rows = commandColumn();
    return rows.empty() ? firstTop : rows.back().top + buttonHeight + bottomMargin;
}

} // namespace shell

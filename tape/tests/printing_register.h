#pragma once
// A register of the bundled emulator that prints into a data folder, as
// the emulator module does: its own state, journal, lock and tape files.
// The tests drive it to print real documents (in this process, or in a
// child process of the test program's own, to follow a tape across
// processes).

#include "emulator_component.h"
#include "printout.h"
#include "state_folder.h"

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

namespace tape_test {

class PrintingRegister {
public:
    explicit PrintingRegister(const std::filesystem::path& folder)
        : component_(emulator::EmulatorComponent::Files{folder / "emulator.ini",
                                                        folder / "emulator-state.txt",
                                                        tape::tapeFileIn(folder)},
                     std::make_unique<emulator::ManualClock>(emulator::fromCalendar({2024, 3, 5, 9, 30, 0})),
                     emulator::ComponentHooks{}) {}

    emulator::Device& device() { return component_.device(); }

    void openShift() { check(connected().openShift(), "open the shift"); }
    // A receipt with one line, paid in cash with change.
    void receipt(const std::string& goods, std::int32_t kopecks) {
        check(connected().openReceipt(), "open a receipt");
        auto& in = device().inputs();
        in.goodsName = goods;
        in.quantity = 1000;
        in.price = kopecks;
        check(connected().sale(), "sell");
        in.paymentType = 0;
        in.paymentSum = kopecks + 100;
        check(connected().closeReceipt(), "close the receipt");
    }
    // Free text outside a receipt: kind 5 is wide and centred, font 1 wide.
    void text(const std::string& line, int kind, int font) {
        auto& in = device().inputs();
        in.text = line;
        in.textKind = kind;
        in.font = font;
        check(connected().printTextLine(), "print a text");
    }

private:
    emulator::Device& connected() {
        auto& c = device().connection();
        c.port = "COM1";
        c.speed = 19200;
        c.timeout = 7500;
        c.deviceNumber = 0;
        return device();
    }
    void check(emulator::Error error, const char* what) {
        if (error != emulator::Error::None)
            throw std::runtime_error(std::string("the register could not ") + what + ": " +
                                     device().lastErrorDescription());
    }
    emulator::EmulatorComponent component_;
};

// The text of a shift's opening report and `receipts` receipts of one line,
// as the emulator prints them (its own printout functions), made without a
// device: a tape of any length at once.
inline std::string printedDocuments(int receipts) {
    emulator::Lines out;
    const emulator::DocumentHeader header{emulator::defaultSerialNumber,
                                          std::string(emulator::defaultDeviceInn), 1,
                                          emulator::fromCalendar({2024, 3, 5, 9, 30, 0})};
    emulator::printShiftOpened(out, header);
    emulator::printDocumentNumber(out, 1);
    std::string text;
    const auto flush = [&out, &text] {
        for (const auto& line : out)
            text.append(line).append("\n");
        out.clear();
    };
    flush();
    for (int i = 0; i < receipts; ++i) {
        emulator::printHeader(out, header, "КАССОВЫЙ ЧЕК");
        emulator::Receipt receipt;
        receipt.number = i + 2;
        receipt.kind = emulator::ReceiptKind::Sale;
        emulator::ReceiptLine line;
        line.name = "ТОВАР " + std::to_string(i + 1);
        line.quantity = 1000;
        line.price = 100 + i % 1000;
        line.amount = line.price;
        receipt.lines.push_back(line);
        emulator::printReceiptLine(out, line);
        emulator::printReceiptEnd(out, receipt, {0, line.amount + 50, 50});
        flush();
    }
    return text;
}

} // namespace tape_test

#pragma once

#include "clock.h"
#include "device_state.h"
#include "error_codes.h"
#include "printout.h"
#include "settings.h"
#include "state_file.h"
#include "tape.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace emulator {

// The values the driver's properties put before a command; the command reads
// them when it runs, as a register reads its input registers.
struct Inputs {
    // Item line
    std::string goodsName;
    std::int32_t quantity = 0; // thousandths
    std::int32_t price = 0;    // kopecks
    std::int32_t section = 1;
    std::int32_t taxGroup = 0;
    std::int32_t isMark = 0;
    std::int32_t settlementSign = 0; // 0 income, 1 expense
    std::int32_t paymentMethod = 4;
    // Discount or surcharge
    std::int32_t discountType = 0;   // 0 discount, 1 surcharge
    std::int32_t discountRate = 0;   // hundredths of a percent
    std::int32_t discountTarget = 1; // 0 last line, 1 total
    // Closing payment
    std::int32_t paymentType = 0;
    std::int32_t paymentSum = 0;
    // Text line
    std::int32_t font = 0;
    std::int32_t lineNumber = 1;
    std::int32_t textKind = 0;
    std::string text; // also the contact, the customer name and the EAN code
    // Cash in and out
    std::int32_t cashSum = 0;
    // Customer data
    std::int32_t contactKind = 0; // 0 phone, 1 e-mail
    std::int32_t innFlag = 0;     // 1 when a customer name goes with the INN
    std::int64_t inn = 0;
    // Shift report
    std::int32_t password = 0;
    std::int32_t reportType = 0; // 0 without clearing, 1 with clearing
};

// The connection as the driver is told it; checked before every command.
struct Connection {
    std::string port;
    std::int64_t speed = 0;
    std::int64_t timeout = 0;
    std::int64_t deviceNumber = 0; // 0 any device, else the serial number
};

// The state as the last state query read it.
struct StateSnapshot {
    int mode = 0;
    int fiscalMemoryError = 0;
    int storageError = 0;
    int battery = 0;
    int currentDocument = 0;
    int documentState = 0;
    CalendarTime time;
    std::uint32_t serialNumber = 0;
    int lastClosedShift = 0;
    std::string inn;
};

// Device modes reported by the state query.
enum class Mode { ShiftClosed = 0, ShiftOpen = 1, ShiftExpired = 2, Blocked = 3 };

// A fiscal cash register: shift, receipt, drawer, counters, operators,
// printer and errors, with the refusals a register makes. Every command
// returns its error (Error::None on success) and records it as the last
// error. A command changes the state only when the new state is saved.
class Device {
public:
    // receiptLineLimit: the lines one receipt takes (maxReceiptLines; lower
    // only to try the limit out).
    Device(Settings settings, const Clock& clock, StateStore& store, TapeSink& tape,
           std::size_t receiptLineLimit = maxReceiptLines);

    Inputs& inputs() { return inputs_; }
    Connection& connection() { return connection_; }
    const Settings& settings() const { return settings_; }
    // Settings edited on the settings page; the connection follows them.
    void applySettings(const Settings& settings);
    // Settings that could not be used (their folder is another user's, or
    // others can write to it): every command, the state query included,
    // fails with Error::StateWrite and this cause until it is cleared with
    // an empty one.
    void setSettingsProblem(std::string problem);
    const std::string& settingsProblem() const { return settingsProblem_; }

    Error openShift();
    Error shiftReport();
    Error openReceipt();
    Error sale();
    Error returnSale();
    Error discount();
    Error closeReceipt();
    Error cancelReceipt();
    Error deposit();
    Error payout();
    Error inputContact();
    Error inputCustomerInn();
    Error printTextLine();
    Error printEanCode();
    Error queryState();

    Error lastError() const { return lastError_; }
    // The Russian description of the last error, with its cause where the
    // device knows one (a damaged or unreachable state, a failed write, a
    // receipt that could not be paid).
    std::string lastErrorDescription() const;
    int operatorNumber() const { return operatorNumber_; }
    const StateSnapshot& snapshot() const { return snapshot_; }
    std::size_t linesPrintedByLastCommand() const { return linesPrinted_; }
    // The lines printed for the last document, as the tape got them (wide
    // font lines widened): a receipt from its opening to its closing or
    // cancelling, with the text lines and codes printed inside it; outside a
    // receipt, what the last command that prints printed (a report, a text
    // line, cash in or out, an EAN code). Empty before this object printed
    // anything, and after it (re)loaded the state, which another holder may
    // have moved on; a document whose printing failed has no lines.
    const std::vector<std::string>& lastDocumentLines() const { return lastDocument_; }
    const DeviceState& state() const { return state_; }
    Mode mode() const;

    // Another emulator object (in this process or another) holds the device:
    // every command fails with Error::DeviceBusy, and tries again.
    bool isBusy() const { return busy_; }
    // A state file that did not read: the state query reports the blocked
    // mode and every other command fails with Error::StateDamaged until the
    // operator discards it on purpose.
    bool isDamaged() const { return damaged_; }
    const std::string& damageProblem() const { return damageProblem_; }
    // A state that cannot be reached, locked or written: every command, the
    // state query included, fails with Error::StateWrite and its cause, and
    // tries again. Nothing is known of the state, so nothing is reset.
    bool isUnavailable() const { return unavailable_; }
    const std::string& unavailableProblem() const { return unavailableProblem_; }
    // Starts from a fresh device; the damaged file is kept aside by the store.
    bool discardDamagedState();

private:
    enum class Needs { Link, Printer };
    class Draft;
    using Body = std::function<Error(Draft& draft, Lines& printed)>;
    Error run(Needs needs, const Body& body);
    Error deviceFault(Needs needs) const;
    Error finish(Error e);
    std::string faultCause(Error fault) const;
    // Loads the state if this object can hold the device now.
    void takeDevice();
    bool shiftExpired(const DeviceState& s) const;
    Error registerLine(ReceiptKind kind, Draft& draft, Lines& printed);
    Error moveCash(bool deposit, Draft& draft, Lines& printed);
    void adopt(DeviceState next);
    void applyToOpenReceipt(const ReceiptChange& change);
    Kopecks openReceiptTotal() const;
    DocumentHeader header(const DeviceState& s) const;
    int findOperator(std::int32_t password) const;

    Settings settings_;
    const Clock& clock_;
    StateStore& store_;
    TapeSink& tape_;
    std::size_t receiptLineLimit_;
    Inputs inputs_;
    Connection connection_;
    DeviceState state_;
    // The open receipt's lines but the last, summed as they come, so that a
    // sale does not add up the whole receipt.
    Kopecks earlierLinesTotal_ = 0;
    StateSnapshot snapshot_;
    Error lastError_ = Error::None;
    std::string cause_; // of the last error, when known
    int operatorNumber_ = 0;
    std::size_t linesPrinted_ = 0;
    std::vector<std::string> lastDocument_;
    bool busy_ = false; // another holder uses the device
    bool damaged_ = false;
    std::string damageProblem_;
    bool unavailable_ = false;
    std::string unavailableProblem_;
    std::string settingsProblem_;
};

} // namespace emulator

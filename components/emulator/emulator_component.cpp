/*
 * Maps the driver's named properties and methods onto a Device and supplies what it runs on: the
 * settings, the clock, the state store, the tape and the host's hooks. A host puts values into the
 * device's inputs and connection through the member table, then calls a command entry, which goes
 * through runCommand. Results are read back from the device or from the snapshot a state query
 * fills. The table's closures refer to the component's own fields, so the component must outlive
 * them and stay at its address. The page model at the end hands a settings page the same live
 * component.
 */
#include "emulator_component.h"

#include <cstdio>
#include <cstdlib>
#include <thread>

namespace emulator {

using automation::Variant;

namespace {

// The printer prints a line in about 130 ms whatever the link.
constexpr std::chrono::milliseconds printerLineTime{130};
// Counts a full-width line however short the printed text is. The 64-bit type keeps the product in
// lineDelay out of 32-bit arithmetic.
constexpr std::int64_t framedLineBytes = tapeWidth + 8;

std::string utf8(const Variant& v) {
    return automation::toUtf8(automation::toText(v));
}
Variant text(std::string_view utf8Text) {
    return Variant(automation::fromUtf8(utf8Text));
}
// Narrows to the 32-bit integer the variant carries. A serial number above INT32_MAX goes out as a
// negative value with the same bits, which serialFrom turns back.
Variant number(std::int64_t value) {
    return Variant(static_cast<std::int32_t>(value));
}

// The bench keeps the serial number as an unsigned 32-bit value and sends its
// bit pattern as a signed one.
std::int64_t serialFrom(const Variant& v) {
    const std::int64_t value = automation::toInt64(v);
    // Only negative values that fit 32 bits are shifted up: -1 becomes 4294967295 and -2147483648
    // becomes 2147483648. Non-negative values, and negative ones too large for 32 bits, pass
    // unchanged, so the device's own check gets to refuse them.
    return value < 0 && value >= INT32_MIN ? value + (std::int64_t{1} << 32) : value;
}

// The separator goes between lines, so there is no trailing newline, and an empty list gives an
// empty string.
std::string joinedLines(const std::vector<std::string>& lines) {
    std::string joined;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        joined += i == 0 ? "" : "\n";
        joined += lines[i];
    }
    return joined;
}

// The closures keep a reference to the field, not its value: a put is seen by the next command,
// and the field must live as long as the entry does.
MemberEntry int32Property(std::string name, std::int32_t& field) {
    return {std::move(name),
            [&field] { return Variant(field); },
            [&field](const Variant& v) { field = automation::toInt32(v); },
            {}};
}

// The empty put and call are how a server learns that the member can neither be written nor
// called.
MemberEntry readOnly(std::string name, std::function<Variant()> get) {
    return {std::move(name), std::move(get), {}, {}};
}

} // namespace

std::chrono::milliseconds lineDelay(std::int64_t speed) {
    // The speed comes from a property the driver sets freely, so zero must be caught before the
    // division below.
    if (speed <= 0) {
        return printerLineTime;
    }
    // Ten bits a byte times 1000 gives milliseconds, rounded down. For a framed line of 40 bytes
    // at 9600 baud that is 400000 / 9600 = 41 ms, so 171 ms a line.
    return printerLineTime + std::chrono::milliseconds(framedLineBytes * 10 * 1000 / speed);
}

std::unique_ptr<Clock> clockFromEnvironment() {
    const char* fixed = std::getenv("DRVTEST_EMULATOR_CLOCK");
    CalendarTime c;
    // All six fields must be read. A date without a time converts only three, and the half-filled
    // value is then dropped in favour of the system clock.
    if (fixed && std::sscanf(fixed, "%d-%d-%d %d:%d:%d", &c.year, &c.month, &c.day, &c.hour, &c.minute,
                             &c.second) == 6) {
        return std::make_unique<ManualClock>(fromCalendar(c));
    }
    return std::make_unique<SystemClock>();
}

// The device is built last because it takes references to the clock, the store and the tape, and
// its constructor already loads the state through the store. Keep these members declared ahead of
// device_, since the declaration order decides the order of construction.
EmulatorComponent::EmulatorComponent(const Files& files, std::unique_ptr<Clock> clock, ComponentHooks hooks)
    : files_(files), clock_(std::move(clock)), store_(files_.state), tape_(files_.tape),
      hooks_(std::move(hooks)), device_(loadSettings(files_.settings), *clock_, store_, tape_) {
    // The problem is recorded even though the settings were loaded above: while it is not empty,
    // the device refuses its commands.
    device_.setSettingsProblem(settingsFolderProblem(files_.settings));
}

EmulatorComponent::EmulatorComponent(ComponentHooks hooks)
    : EmulatorComponent(Files{settingsPath(), statePath(), tapePath()}, clockFromEnvironment(),
                        std::move(hooks)) {}

bool EmulatorComponent::changeSettings(const Settings& settings) {
    // The device takes the settings before the file is written, so a failed save changes the
    // result but not what the device runs with.
    device_.applySettings(settings);
    return saveSettings(files_.settings, settings);
}

void EmulatorComponent::takeSettings() {
    std::string problem = settingsFolderProblem(files_.settings);
    // The settings are read only from a folder without a problem; otherwise the device keeps those
    // it has. The problem is handed over in both cases, and an empty one is what lifts the
    // refusal.
    if (problem.empty()) {
        device_.applySettings(loadSettings(files_.settings));
    }
    device_.setSettingsProblem(std::move(problem));
}

Variant EmulatorComponent::runCommand(Command command) {
    // The retry happens before the command, so the call that finds the folder repaired already
    // runs with the settings read from it.
    if (!device_.settingsProblem().empty()) {
        // The folder may be the owner's alone again (chmod 700).
        takeSettings();
    }
    const Error result = (device_.*command)();
    if (device_.settings().lineDelay && hooks_.sleep && device_.linesPrintedByLastCommand() > 0) {
        // Uses the connection's speed, which the driver may have changed through SpeedPort, rather
        // than the one in the settings. The wait comes after the command has finished: 5 lines at
        // 171 ms hold the caller for 855 ms. A refused command has printed no lines and returns at
        // once.
        const auto perLine = lineDelay(device_.connection().speed);
        hooks_.sleep(perLine * static_cast<long>(device_.linesPrintedByLastCommand()));
    }
    return Variant(static_cast<std::int32_t>(result));
}

std::vector<MemberEntry> EmulatorComponent::members() {
    Inputs& in = device_.inputs();
    Connection& link = device_.connection();
    // A reference is enough because a state query assigns a new snapshot into the same object, so
    // the getters below read the latest one without the table being rebuilt.
    const StateSnapshot& snap = device_.snapshot();
    // Every device command is wrapped here, so none of them skips the settings retry or the print
    // delay.
    const auto command = [this](std::string name, Command c) {
        return MemberEntry{std::move(name), {}, {}, [this, c] { return runCommand(c); }};
    };
    return {
        // Connection
        {"NamePort",
         [&link] { return text(link.port); },
         [&link](const Variant& v) { link.port = utf8(v); },
         {}},
        {"SpeedPort",
         [&link] { return number(link.speed); },
         [&link](const Variant& v) { link.speed = automation::toInt64(v); },
         {}},
        {"TimeOut",
         [&link] { return number(link.timeout); },
         [&link](const Variant& v) { link.timeout = automation::toInt64(v); },
         {}},
        {"NumKKM",
         [&link] { return number(link.deviceNumber); },
         [&link](const Variant& v) { link.deviceNumber = serialFrom(v); },
         {}},
        // The component itself
        {"ShowPropPage",
         {},
         {},
         [this] { return Variant(std::int32_t{hooks_.showSettingsPage ? hooks_.showSettingsPage() : 1}); }},
        readOnly("NameFileServer", [this] { return Variant(hooks_.moduleFile ? hooks_.moduleFile() : u""); }),
        readOnly("VersionFileServer", [] { return text(DRVTEST_EMULATOR_VERSION); }),
        // Errors
        {"GetDescriptionError", {}, {}, [] { return Variant(std::int32_t{0}); }},
        readOnly("DescriptionError", [this] { return text(device_.lastErrorDescription()); }),
        {"GetLastErr", {}, {}, [this] { return Variant(static_cast<std::int32_t>(device_.lastError())); }},
        // Item line
        {"NameGoods",
         [&in] { return text(in.goodsName); },
         [&in](const Variant& v) { in.goodsName = utf8(v); },
         {}},
        int32Property("KolGoods", in.quantity),
        int32Property("PriceGoods", in.price),
        int32Property("Section", in.section),
        int32Property("TaxGroup", in.taxGroup),
        int32Property("IsMark", in.isMark),
        int32Property("AttrRaschet", in.settlementSign),
        int32Property("TypeRaschet", in.paymentMethod),
        command("Sale", &Device::sale),
        command("CashBack", &Device::returnSale),
        // Discount and surcharge
        int32Property("CodeDiscount", in.discountType),
        int32Property("StavkaDiscount", in.discountRate),
        int32Property("AttrDiscount", in.discountTarget),
        command("Discount", &Device::discount),
        // Closing, opening and cancelling a receipt
        int32Property("CodePay", in.paymentType),
        int32Property("SumPay", in.paymentSum),
        command("CloseCheckExt", &Device::closeReceipt),
        command("OpenCheck", &Device::openReceipt),
        command("CancelCheck", &Device::cancelReceipt),
        // Text lines, contact, EAN (Text serves all three)
        int32Property("AttrFont", in.font),
        int32Property("NumStr_V2019Y", in.lineNumber),
        int32Property("FlagTextReport", in.textKind),
        {"Text", [&in] { return text(in.text); }, [&in](const Variant& v) { in.text = utf8(v); }, {}},
        command("PrintText", &Device::printTextLine),
        command("PrintEan", &Device::printEanCode),
        // Cash
        int32Property("Sum", in.cashSum),
        command("Deposit", &Device::deposit),
        command("Payment", &Device::payout),
        // Customer data
        int32Property("TypeTelEmail", in.contactKind),
        int32Property("IsInn", in.innFlag),
        {"Inn_V2019Y",
         [&in] { return Variant(in.inn); },
         [&in](const Variant& v) { in.inn = automation::toInt64(v); },
         {}},
        command("InputTelEmail", &Device::inputContact),
        command("InputInnClient", &Device::inputCustomerInn),
        // State
        command("GetStateVx", &Device::queryState),
        readOnly("ModeVx", [&snap] { return number(snap.mode); }),
        readOnly("ErrFpVx", [&snap] { return number(snap.fiscalMemoryError); }),
        readOnly("ErrEklz", [&snap] { return number(snap.storageError); }),
        readOnly("StateBatVx", [&snap] { return number(snap.battery); }),
        readOnly("CurDocVx", [&snap] { return number(snap.currentDocument); }),
        readOnly("StateDocVx", [&snap] { return number(snap.documentState); }),
        readOnly("DayKKM", [&snap] { return number(snap.time.day); }),
        readOnly("MonKKM", [&snap] { return number(snap.time.month); }),
        readOnly("YearKKM", [&snap] { return number(snap.time.year % 100); }),
        readOnly("HourKKM", [&snap] { return number(snap.time.hour); }),
        readOnly("MinKKM", [&snap] { return number(snap.time.minute); }),
        readOnly("LastSmen", [&snap] { return number(snap.lastClosedShift); }),
        readOnly("InnVx", [&snap] { return text(snap.inn); }),
        // Shift
        command("OpenSmen", &Device::openShift),
        int32Property("PasswordOper", in.password),
        int32Property("TypeReport", in.reportType),
        command("Reports", &Device::shiftReport),
        readOnly("NumOper", [this] { return number(device_.operatorNumber()); }),
        // What the tape shows for the last document, for checks that read
        // the printout rather than the counters.
        readOnly("LastDocumentLines", [this] { return text(joinedLines(device_.lastDocumentLines())); }),
    };
}

Settings ComponentPageModel::settings() const {
    return component_.settings();
}

bool ComponentPageModel::changeSettings(const Settings& settings) {
    return component_.changeSettings(settings);
}

std::filesystem::path ComponentPageModel::settingsFile() const {
    return component_.files().settings;
}

std::filesystem::path ComponentPageModel::stateFile() const {
    return component_.files().state;
}

std::filesystem::path ComponentPageModel::tapeFile() const {
    return component_.files().tape;
}

SettingsPageModel::Health ComponentPageModel::health() const {
    const Device& device = component_.device();
    // Damage is tested first because it is the one condition discardDamagedState can clear; a
    // settings or state folder problem comes after it.
    if (device.isDamaged())
        return Health::Damaged;
    return device.isUnavailable() || !device.settingsProblem().empty() ? Health::Unavailable : Health::Sound;
}

std::string ComponentPageModel::healthProblem() const {
    const Device& device = component_.device();
    if (device.isDamaged())
        return device.damageProblem();
    // Follows the order of health(), so the text belongs to the condition reported there. A
    // settings problem hides an unavailable state, as it does when the device refuses a command.
    // An empty string means there is nothing to report.
    if (!device.settingsProblem().empty())
        return device.settingsProblem();
    return device.isUnavailable() ? device.unavailableProblem() : std::string();
}

bool ComponentPageModel::discardDamagedState() {
    return component_.device().discardDamagedState();
}

} // namespace emulator

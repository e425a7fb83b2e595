// The emulator module driven through the component ABI exactly as the bench
// drives it: connection pushed by reference before every command, methods
// called with one omitted argument, results read back by name.
#include "automation/dispatch.h"
#include "automation/error.h"
#include "automation/module_host.h"
#include "error_codes.h"
#include "tape.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using automation::Variant;

// Holds one object made from the module and talks to it by member name. Values passed by reference
// live in data members rather than in locals, so their storage lasts beyond the put that names it
// and is still there when a later command runs.
class Driver {
public:
    explicit Driver(const std::filesystem::path& module = DRVTEST_EMULATOR_MODULE)
        : object_(automation::createFromModule(module, "AddIn.tarvik_v2019y")) {}

    // Looks the name up and then invokes the id found. A failed lookup is returned at once and
    // leaves the result untouched. The status tells only whether the call reached the member; a
    // refusal by the device arrives in the result instead. Exception details are dropped.
    automation::Status tryInvoke(std::u16string_view name, std::uint32_t flags, std::vector<Variant> args,
                                 Variant* result) {
        automation::DispId id = 0;
        if (const auto s = object_->lookup(name, id); s != automation::status::ok) {
            return s;
        }
        automation::ExceptionInfo exception;
        return object_->invoke(id, flags, args, result, exception);
    }
    // The assertion ends only this helper, so after a failed put the test itself goes on.
    void put(std::u16string_view name, Variant value) {
        ASSERT_EQ(tryInvoke(name, automation::invokePropertyPut, {std::move(value)}, nullptr),
                  automation::status::ok)
            << automation::toUtf8(name);
    }
    Variant get(std::u16string_view name) {
        Variant result;
        // Asks for a method call and a property read at once, so the caller need not know which of
        // the two the name stands for.
        EXPECT_EQ(tryInvoke(name, automation::invokeMethod | automation::invokePropertyGet, {}, &result),
                  automation::status::ok)
            << automation::toUtf8(name);
        return result;
    }
    std::int32_t getInt(std::u16string_view name) { return automation::toInt32(get(name)); }
    std::string getText(std::u16string_view name) {
        return automation::toUtf8(automation::toText(get(name)));
    }

    // A command as the bench runs it: the connection first, then the method.
    std::int32_t command(std::u16string_view name) {
        // Pushes the public fields as they are now, so a test changes the connection by assigning
        // to them between commands. It also overwrites what the object held: NumKKM goes back to
        // deviceNumber here, even if a state query had put the device's own number there.
        put(u"NamePort", Variant::byRef(&port));
        put(u"SpeedPort", Variant::byRef(&speed));
        put(u"TimeOut", Variant::byRef(&timeout));
        put(u"NumKKM", Variant::byRef(&deviceNumber));
        Variant result;
        // Two results are kept apart: the call itself must succeed, while the number returned is
        // the device's answer, 0 for success or an error code such as 42.
        EXPECT_EQ(tryInvoke(name, automation::invokeMethod, {Variant::omitted()}, &result),
                  automation::status::ok);
        return automation::toInt32(result);
    }
    // The full error report the bench builds after a failure.
    std::pair<std::int32_t, std::string> lastError() {
        Variant ignored;
        // The text is a property filled by this call, so the call comes before the read. Neither
        // request goes through command(), which would push the connection again between the
        // failure and its report.
        tryInvoke(u"GetDescriptionError", automation::invokeMethod, {Variant::omitted()}, &ignored);
        const std::string description = getText(u"DescriptionError");
        Variant code;
        tryInvoke(u"GetLastErr", automation::invokeMethod, {Variant::omitted()}, &code);
        return {automation::toInt32(code), description};
    }

    // Fills in a position without registering it; a following Sale or CashBack does that. Quantity
    // is in thousandths and price in kopecks, so 500 and 9999 mean 0.5 at 99.99.
    void item(const char16_t* name, std::int32_t quantity, std::int32_t price) {
        put(u"NameGoods", Variant(name));
        quantity_ = quantity;
        price_ = price;
        put(u"KolGoods", Variant::byRef(&quantity_));
        put(u"PriceGoods", Variant::byRef(&price_));
        put(u"Section", Variant(std::int32_t{1}));
        put(u"TaxGroup", Variant(std::int32_t{0}));
        put(u"IsMark", Variant(std::uint8_t{0}));
        put(u"AttrRaschet", Variant(std::int32_t{0}));
        put(u"TypeRaschet", Variant(std::int32_t{4}));
    }
    // Pays the open receipt and closes it. The sum is in kopecks, and type 0 is cash. A refused
    // payment returns its code and the receipt can be closed again with another sum.
    std::int32_t closeWith(std::int32_t type, std::int32_t sum) {
        put(u"CodePay", Variant(type));
        money_ = sum;
        put(u"SumPay", Variant::byRef(&money_));
        return command(u"CloseCheckExt");
    }
    // Takes the method name because Deposit and Payment both read their amount, in kopecks, from
    // the same property.
    std::int32_t cash(const char16_t* method, std::int32_t sum) {
        money_ = sum;
        put(u"Sum", Variant::byRef(&money_));
        return command(method);
    }
    // Type 0 is the X report and type 1 the Z report, which closes the shift. The default password
    // is the one the device accepts when no settings file names another.
    std::int32_t report(std::int32_t type, std::int32_t password = 1111) {
        put(u"PasswordOper", Variant(password));
        put(u"TypeReport", Variant(type));
        return command(u"Reports");
    }

    std::u16string port = u"COM1";
    std::int32_t speed = 19200;
    std::int32_t timeout = 7500;
    // Zero connects to a device of any number: it works with 10000001 and with 555, while a wrong
    // non-zero number is refused.
    std::int32_t deviceNumber = 0;

private:
    // Destroying the Driver releases this object, and with it the device, which another Driver may
    // be waiting for.
    std::unique_ptr<automation::Dispatch> object_;
    std::int32_t quantity_ = 0;
    std::int32_t price_ = 0;
    std::int32_t money_ = 0;
};

// Each test gets its own data and settings folders and a fixed device clock.
class ModuleTest : public ::testing::Test {
protected:
    // Runs before the test body, so the variables are in place by the time a Driver is created
    // there. Processes forked by a test inherit them too.
    void SetUp() override {
        saveAndSet("XDG_DATA_HOME", (folder / "data").c_str());
        saveAndSet("XDG_CONFIG_HOME", (folder / "config").c_str());
        saveAndSet("DRVTEST_EMULATOR_CLOCK", "2024-03-05 09:30:00");
    }
    void TearDown() override {
        // Puts the variables back in the order they were saved, removing those that were not set
        // before. A test should therefore save each name once: with two entries for one name, the
        // later one, holding the value set in between, would win.
        for (const auto& [name, value] : saved_) {
            value ? ::setenv(name.c_str(), value->c_str(), 1) : ::unsetenv(name.c_str());
        }
    }
    std::filesystem::path tapeFile() const { return folder / "data/drvtest/emulator-tape.txt"; }
    std::filesystem::path stateFile() const { return folder / "data/drvtest/emulator-state.txt"; }
    std::string tape() const {
        std::ifstream in(tapeFile());
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    TempFolder folder;

    // Sets (or, with nullptr, removes) a variable until the test ends.
    void saveAndSet(const char* name, const char* value) {
        const char* old = std::getenv(name);
        // The old value is copied into a string before the change, because setenv may invalidate
        // the pointer getenv returned. An unset variable is kept as nullopt, which differs from
        // one set to empty text.
        saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        value ? ::setenv(name, value, 1) : ::unsetenv(name);
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// The newline pins the match to the end of a printed line. The start is not pinned, so callers
// pass whole lines built with splitLine or centerLine.
bool hasLine(const std::string& tape, const std::string& line) {
    return tape.find(line + "\n") != std::string::npos;
}

// Follows one shift from opening to Z report, each step building on the one before. Cash in the
// drawer: 315.00 from the sale, less 100.00 returned, plus 1000.00 deposited, less 200.00 paid
// out, leaves the 1015.00 expected on the tape.
TEST_F(ModuleTest, AWholeShiftGivesTheExpectedTotalsTapeAndState) {
    Driver kkm;
    // State before anything happened.
    ASSERT_EQ(kkm.command(u"GetStateVx"), 0);
    EXPECT_EQ(kkm.getInt(u"ModeVx"), 0);
    EXPECT_EQ(kkm.getInt(u"StateDocVx"), 0);
    EXPECT_EQ(kkm.getInt(u"CurDocVx"), 0);
    EXPECT_EQ(kkm.getInt(u"LastSmen"), 0);
    EXPECT_EQ(kkm.getInt(u"ErrFpVx"), 0);
    EXPECT_EQ(kkm.getInt(u"ErrEklz"), 0);
    EXPECT_EQ(kkm.getInt(u"StateBatVx"), 0);
    // The date and time come from the fixed clock of the fixture; the year is given in two digits.
    EXPECT_EQ(kkm.getInt(u"DayKKM"), 5);
    EXPECT_EQ(kkm.getInt(u"MonKKM"), 3);
    EXPECT_EQ(kkm.getInt(u"YearKKM"), 24);
    EXPECT_EQ(kkm.getInt(u"HourKKM"), 9);
    EXPECT_EQ(kkm.getInt(u"MinKKM"), 30);
    // command() pushed 0 here a moment ago, so this number was put in place by the state query.
    EXPECT_EQ(automation::toInt64(kkm.get(u"NumKKM")), 10000001);
    EXPECT_EQ(kkm.getText(u"InnVx"), "1234567894");

    ASSERT_EQ(kkm.command(u"OpenSmen"), 0);

    // A sale with a discount on the total, paid in cash with change.
    ASSERT_EQ(kkm.command(u"OpenCheck"), 0);
    kkm.item(u"КОЛБАСА \"ДОКТОРСКАЯ\"", 2000, 15000); // 2 × 150.00
    ASSERT_EQ(kkm.command(u"Sale"), 0);
    kkm.item(u"ХЛЕБ", 500, 9999); // 0.5 × 99.99 = 49.995 → 50.00
    ASSERT_EQ(kkm.command(u"Sale"), 0);
    // The rate is in hundredths of a percent. The two positions make 300.00 + 50.00 = 350.00; 10 %
    // of that is 35.00, which leaves 315.00 to pay.
    kkm.put(u"CodeDiscount", Variant(std::int32_t{0}));
    std::int32_t rate = 1000; // 10 %
    kkm.put(u"StavkaDiscount", Variant::byRef(&rate));
    kkm.put(u"AttrDiscount", Variant(std::int32_t{1}));
    ASSERT_EQ(kkm.command(u"Discount"), 0);
    EXPECT_EQ(kkm.closeWith(0, 30000), 42) << "less than the total 315.00";
    EXPECT_EQ(kkm.lastError(), std::make_pair(42, std::string("Сумма оплаты меньше итога чека")));
    // The refusal left the receipt open, so it can be paid again. 500.00 against 315.00 gives
    // 185.00 change.
    ASSERT_EQ(kkm.closeWith(0, 50000), 0);

    // A return paid out of the drawer.
    ASSERT_EQ(kkm.command(u"OpenCheck"), 0);
    kkm.item(u"ХЛЕБ", 1000, 10000);
    ASSERT_EQ(kkm.command(u"CashBack"), 0);
    ASSERT_EQ(kkm.closeWith(0, 10000), 0);

    // Cash in and out; a payout above the drawer is refused.
    ASSERT_EQ(kkm.cash(u"Deposit", 100000), 0);
    ASSERT_EQ(kkm.cash(u"Payment", 20000), 0);
    // The drawer holds 1015.00 at this point and 5000.00 is asked for. The refusal must change
    // nothing, as the totals at the end still count one payout of 200.00.
    EXPECT_EQ(kkm.cash(u"Payment", 500000), 51);
    EXPECT_EQ(kkm.lastError(), std::make_pair(51, std::string("Недостаточно наличных в кассе")));

    // X report, then the state in the middle of the shift.
    ASSERT_EQ(kkm.report(0), 0);
    EXPECT_EQ(kkm.getInt(u"NumOper"), 1);
    ASSERT_EQ(kkm.command(u"GetStateVx"), 0);
    EXPECT_EQ(kkm.getInt(u"ModeVx"), 1);
    // Neither the refused payout nor the X report takes a document number.
    EXPECT_EQ(kkm.getInt(u"CurDocVx"), 5); // shift opening, two receipts, deposit, payout

    // Z report with a wrong password first.
    EXPECT_EQ(kkm.report(1, 1234), 60);
    // The refused password clears the 1 left by the X report, and the shift stays open for the
    // next attempt.
    EXPECT_EQ(kkm.getInt(u"NumOper"), 0);
    ASSERT_EQ(kkm.report(1), 0);
    ASSERT_EQ(kkm.command(u"GetStateVx"), 0);
    EXPECT_EQ(kkm.getInt(u"ModeVx"), 0);
    EXPECT_EQ(kkm.getInt(u"LastSmen"), 1);
    // The Z report is the sixth document; the number is kept after the shift closes.
    EXPECT_EQ(kkm.getInt(u"CurDocVx"), 6);
    EXPECT_EQ(kkm.command(u"OpenCheck"), 11) << "the shift is closed";

    using emulator::splitLine;
    // The tape is read while the object is still alive, so what a command prints must be in the
    // file without waiting for the release.
    const std::string printed = tape();
    EXPECT_TRUE(hasLine(printed, splitLine("2.000 X 150.00", "=300.00"))) << printed;
    EXPECT_TRUE(hasLine(printed, splitLine("0.500 X 99.99", "=50.00")));
    EXPECT_TRUE(hasLine(printed, splitLine("СКИДКА НА ИТОГ 10.00%", "=-35.00")));
    EXPECT_TRUE(hasLine(printed, splitLine("ИТОГ", "=315.00")));
    EXPECT_TRUE(hasLine(printed, splitLine("НАЛИЧНЫМИ", "=500.00")));
    EXPECT_TRUE(hasLine(printed, splitLine("СДАЧА", "=185.00")));
    EXPECT_TRUE(hasLine(printed, emulator::centerLine("ВОЗВРАТ ПРИХОДА")));
    EXPECT_TRUE(hasLine(printed, splitLine("ИТОГ ПРИХОДА", "=315.00")));
    EXPECT_TRUE(hasLine(printed, splitLine("ИТОГ РАСХОДА", "=100.00"))) << "a return of income pays out";
    EXPECT_TRUE(hasLine(printed, splitLine("ВНЕСЕНИЙ 1", "=1000.00")));
    EXPECT_TRUE(hasLine(printed, splitLine("ВЫПЛАТ 1", "=200.00")));
    EXPECT_TRUE(hasLine(printed, splitLine("НАЛИЧНЫХ В КАССЕ", "=1015.00")));
    EXPECT_TRUE(hasLine(printed, splitLine("СМЕНА 1", "05.03.2024 09:30")));
    EXPECT_TRUE(hasLine(printed, emulator::centerLine("СМЕНА ЗАКРЫТА")));
    std::istringstream lines(printed);
    for (std::string line; std::getline(lines, line);) {
        // Width is not the byte count: a Cyrillic letter takes two bytes in UTF-8.
        EXPECT_EQ(emulator::textWidth(line), emulator::tapeWidth) << line;
    }
}

TEST_F(ModuleTest, StateSurvivesARestartOfTheComponent) {
    {
        // The inner scope releases the first object before the second one asks for the device;
        // otherwise the second would be told it is busy.
        Driver kkm;
        ASSERT_EQ(kkm.command(u"OpenSmen"), 0);
        ASSERT_EQ(kkm.command(u"OpenCheck"), 0);
        kkm.item(u"ТОВАР", 1000, 1234);
        ASSERT_EQ(kkm.command(u"Sale"), 0);
    }
    Driver kkm;
    ASSERT_EQ(kkm.command(u"GetStateVx"), 0);
    EXPECT_EQ(kkm.getInt(u"ModeVx"), 1);
    EXPECT_EQ(kkm.getInt(u"StateDocVx"), 1);
    // The shift opening is document 1 and the receipt, though still open, is already 2.
    EXPECT_EQ(kkm.getInt(u"CurDocVx"), 2);
    EXPECT_EQ(kkm.closeWith(1, 1234), 0) << "the receipt opened before the restart closes with its total";
}

TEST_F(ModuleTest, AKilledComponentLeavesAReadableState) {
    // The rounds share one data folder, so each child starts from what the killed one before it
    // left. The waits grow from 30 to 58 ms in steps of 7, so that the kill falls at different
    // moments.
    for (int round = 0; round < 5; ++round) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // The child never leaves this block, so it cannot run on into the rest of the test. Its
        // answers are ignored, since a later round may find the shift already open. SIGKILL cannot
        // be caught, so no destructor runs.
        if (child == 0) {
            Driver kkm;
            kkm.command(u"OpenSmen");
            for (;;) {
                kkm.command(u"OpenCheck");
                kkm.item(u"ТОВАР", 1000, 100);
                kkm.command(u"Sale");
                kkm.closeWith(0, 100);
            }
        }
        ::usleep(30000 + 7000 * static_cast<useconds_t>(round));
        ::kill(child, SIGKILL);
        // kill() only sends the signal. Waiting makes sure the child is gone, along with its hold
        // on the device, before this process opens the same state.
        int status = 0;
        ::waitpid(child, &status, 0);

        Driver kkm;
        ASSERT_EQ(kkm.command(u"GetStateVx"), 0) << kkm.lastError().second;
    }
}

TEST_F(ModuleTest, ADamagedStateFileFailsEveryCommandWithItsCause) {
    {
        Driver kkm;
        ASSERT_EQ(kkm.command(u"OpenSmen"), 0);
    }
    // One extra byte, added once the first object has been released, is enough to make the
    // checksum differ.
    std::ofstream(stateFile(), std::ios::app) << "x";
    Driver kkm;
    // The state query shows the blocked mode (Г on the bench); every other
    // command answers 4 with the cause.
    EXPECT_EQ(kkm.command(u"GetStateVx"), 0);
    EXPECT_EQ(kkm.getInt(u"ModeVx"), 3);
    for (const char16_t* command : {u"OpenCheck", u"OpenSmen", u"Deposit"}) {
        EXPECT_EQ(kkm.command(command), 4);
    }
    const auto [code, description] = kkm.lastError();
    EXPECT_EQ(code, 4);
    EXPECT_EQ(description,
              "Данные ККТ повреждены: файл состояния не читается (контрольная сумма не совпадает)");
    // The damaged file stays in place: the commands refused above must not delete it.
    EXPECT_TRUE(std::filesystem::exists(stateFile()));
}

TEST_F(ModuleTest, TwoObjectsOnOneDeviceTheSecondIsBusyUntilTheFirstIsReleased) {
    // Held by pointer so that the test can release it halfway through.
    auto first = std::make_unique<Driver>();
    ASSERT_EQ(first->command(u"OpenSmen"), 0);
    Driver second;
    // Even the state query is refused while the device is busy, unlike with a damaged state file.
    EXPECT_EQ(second.command(u"GetStateVx"), 6);
    EXPECT_EQ(second.command(u"OpenCheck"), 6);
    EXPECT_EQ(second.lastError(), std::make_pair(6, std::string("ККТ занята другим приложением")));
    first.reset();
    // The second object was made while the device was taken, yet it works without being made anew
    // and sees the shift the first one opened.
    ASSERT_EQ(second.command(u"GetStateVx"), 0);
    EXPECT_EQ(second.getInt(u"ModeVx"), 1);
    EXPECT_EQ(second.getInt(u"CurDocVx"), 1);
}

// Each step leaves just one wrong value, so the refusal can be traced to it: first the speed, then
// the port, then the device number. The last command has all three right.
TEST_F(ModuleTest, ConnectionValuesAreCheckedOnEveryCommand) {
    Driver kkm;
    kkm.speed = 14400;
    EXPECT_EQ(kkm.command(u"OpenSmen"), 1);
    EXPECT_EQ(kkm.lastError(), std::make_pair(1, std::string("Нет связи с ККТ")));
    kkm.speed = 115200;
    kkm.port = u"COM300";
    EXPECT_EQ(kkm.command(u"OpenSmen"), 1);
    kkm.port = u"COM3";
    kkm.deviceNumber = 77;
    EXPECT_EQ(kkm.command(u"OpenSmen"), 1);
    kkm.deviceNumber = 10000001;
    EXPECT_EQ(kkm.command(u"OpenSmen"), 0);
    // A successful command also replaces the error kept from the refused ones.
    EXPECT_EQ(kkm.lastError(), std::make_pair(0, std::string("Ошибок нет")));
}

TEST_F(ModuleTest, ReadsTheSettingsFileForConnectionAndPassword) {
    std::filesystem::create_directories(folder / "config/drvtest");
    std::ofstream(folder / "config/drvtest/emulator.ini")
        << "[connection]\nport=COM4\nspeed=9600\ntimeout=900\n"
           "[device]\noperatorPassword=4321\nserial=555\n";
    Driver kkm;
    // These reads must come before the first command, which overwrites all four properties with
    // the Driver's own values.
    EXPECT_EQ(kkm.getText(u"NamePort"), "COM4");
    EXPECT_EQ(kkm.getInt(u"SpeedPort"), 9600);
    EXPECT_EQ(kkm.getInt(u"TimeOut"), 900);
    // The serial from the file does not show here yet; it appears only after a state query.
    EXPECT_EQ(kkm.getInt(u"NumKKM"), 0);
    ASSERT_EQ(kkm.command(u"OpenSmen"), 0);
    // The password from the file replaces the default one, so 1111 is now refused.
    EXPECT_EQ(kkm.report(0, 1111), 60);
    EXPECT_EQ(kkm.report(0, 4321), 0);
    ASSERT_EQ(kkm.command(u"GetStateVx"), 0);
    EXPECT_EQ(kkm.getInt(u"NumKKM"), 555);
}

TEST_F(ModuleTest, AcceptsTheArgumentKindsTheBenchSends) {
    Driver kkm;
    ASSERT_EQ(kkm.command(u"OpenSmen"), 0);
    ASSERT_EQ(kkm.command(u"OpenCheck"), 0);
    std::uint8_t withName = 1;
    // Twelve digits do not fit in 32 bits, hence the 64-bit variable.
    std::int64_t inn = 500100732259;
    kkm.put(u"IsInn", Variant::byRef(&withName));
    // Text is shared by several commands below, which read it as a client name, a phone number, a
    // line to print or a barcode. It has to be set anew before each.
    kkm.put(u"Text", Variant(u"ИП ИВАНОВ И.И."));
    kkm.put(u"Inn_V2019Y", Variant::byRef(&inn));
    EXPECT_EQ(kkm.command(u"InputInnClient"), 0);
    // The last two digits are check digits. For 1234567890 the weighted sum is 257, which leaves 4
    // when divided by 11, but the eleventh digit here is 1.
    inn = 123456789012;
    kkm.put(u"Inn_V2019Y", Variant::byRef(&inn));
    EXPECT_EQ(kkm.command(u"InputInnClient"), 74);

    kkm.put(u"TypeTelEmail", Variant(std::int32_t{0}));
    kkm.put(u"Text", Variant(u"+79161234567"));
    EXPECT_EQ(kkm.command(u"InputTelEmail"), 0);

    kkm.put(u"AttrFont", Variant(std::int32_t{1}));
    kkm.put(u"NumStr_V2019Y", Variant(std::int32_t{1}));
    kkm.put(u"FlagTextReport", Variant(std::int32_t{0}));
    kkm.put(u"Text", Variant(u"ТЕКСТ НА ПЕЧАТЬ"));
    EXPECT_EQ(kkm.command(u"PrintText"), 0);

    kkm.put(u"Text", Variant(u"4006381333931"));
    EXPECT_EQ(kkm.command(u"PrintEan"), 0);
    // Digits in odd places add up to 20, those in even places to 23, and 20 + 3 × 23 = 89. The
    // check digit must bring this to 90, so it is 1 and not 2.
    kkm.put(u"Text", Variant(u"4006381333932"));
    EXPECT_EQ(kkm.command(u"PrintEan"), 92);
    EXPECT_EQ(kkm.lastError().second, "Неверная контрольная цифра EAN");

    std::u16string wrongKind = u"много";
    // A value of the wrong kind is refused by the call status, not by a device error code.
    // tryInvoke is used directly because put() insists on success.
    EXPECT_EQ(
        kkm.tryInvoke(u"KolGoods", automation::invokePropertyPut, {Variant::byRef(&wrongKind)}, nullptr),
        automation::status::typeMismatch);
    EXPECT_EQ(
        kkm.tryInvoke(u"NoSuchMember", automation::invokePropertyPut, {Variant(std::int32_t{1})}, nullptr),
        automation::status::unknownName);
    Variant result;
    EXPECT_EQ(kkm.tryInvoke(u"getstatevx", automation::invokeMethod, {Variant::omitted()}, &result),
              automation::status::ok)
        << "member names are case-insensitive";
}

TEST_F(ModuleTest, DescribesItself) {
    Driver kkm;
    // No command has run yet, so the object must know these without a connection. Only the end of
    // the path is compared, as the folder depends on the build.
    EXPECT_TRUE(kkm.getText(u"NameFileServer").ends_with("/drvtest_emulator.so"))
        << kkm.getText(u"NameFileServer");
    EXPECT_EQ(kkm.getText(u"VersionFileServer"), DRVTEST_PROJECT_VERSION);
}

// The settings page in a process of the component's own, which has no
// application (as the bench's component host): the page brings one where
// there is a display, and answers 1 without showing anything where there is
// none.
struct PageCase {
    const char* name;
    const char* platform; // QT_QPA_PLATFORM; nullptr: none and no display either
    const char* answer;   // what the page is told to answer
    std::int32_t expected;
};

// The parameter comes through WithParamInterface because TestWithParam would bring in a second
// testing::Test base beside the one in ModuleTest.
class SettingsPageWithoutApplication : public ModuleTest, public ::testing::WithParamInterface<PageCase> {};

TEST_P(SettingsPageWithoutApplication, ShowsWhereThereIsADisplay) {
    const PageCase& c = GetParam();
    saveAndSet("QT_QPA_PLATFORM", c.platform);
    // Both display variables are removed so that the desktop the tests run on cannot change the
    // outcome. The offscreen platform needs neither.
    saveAndSet("DISPLAY", nullptr);
    saveAndSet("WAYLAND_DISPLAY", nullptr);
    saveAndSet("DRVTEST_EMULATOR_PAGE_ANSWER", c.answer);
    Driver kkm;
    // Shown twice because an application brought in for the first page must not spoil the second
    // one in the same process.
    for (int time = 0; time < 2; ++time) {
        Variant result;
        ASSERT_EQ(kkm.tryInvoke(u"ShowPropPage", automation::invokeMethod, {Variant::omitted()}, &result),
                  automation::status::ok);
        EXPECT_EQ(automation::toInt32(result), c.expected) << "page shown " << time + 1 << " time(s)";
    }
}

// The case without a display is told to accept as well, so its 1 cannot come from the answer.
INSTANTIATE_TEST_SUITE_P(Module, SettingsPageWithoutApplication,
                         ::testing::Values(PageCase{"accepted", "offscreen", "accept", 0},
                                           PageCase{"cancelled", "offscreen", "cancel", 1},
                                           PageCase{"no_display", nullptr, "accept", 1}),
                         [](const ::testing::TestParamInfo<PageCase>& info) {
                             // The name becomes part of the test's name, where only letters,
                             // digits and underscores are allowed.
                             return std::string(info.param.name);
                         });

// A module copied without the page's module beside it: the page cannot show,
// which is a cancelled page with the cause on standard error, not a crash.
TEST_F(ModuleTest, WithoutItsPageModuleThePageIsNotShown) {
    // With these two values the page is accepted when its module is there, so the 1 expected below
    // comes from the missing module.
    saveAndSet("QT_QPA_PLATFORM", "offscreen");
    saveAndSet("DRVTEST_EMULATOR_PAGE_ANSWER", "accept");
    const std::filesystem::path alone = folder / "alone" / "drvtest_emulator.so";
    std::filesystem::create_directories(alone.parent_path());
    std::filesystem::copy_file(DRVTEST_EMULATOR_MODULE, alone);
    Driver kkm(alone);
    testing::internal::CaptureStderr();
    Variant result;
    const auto status =
        kkm.tryInvoke(u"ShowPropPage", automation::invokeMethod, {Variant::omitted()}, &result);
    // The capture ends before the first assertion, so that a failing one cannot leave standard
    // error redirected.
    const std::string said = testing::internal::GetCapturedStderr();
    ASSERT_EQ(status, automation::status::ok);
    EXPECT_EQ(automation::toInt32(result), 1);
    EXPECT_NE(said.find("the settings page cannot be shown"), std::string::npos) << said;
    EXPECT_NE(said.find("drvtest_emulator_page.so"), std::string::npos) << said;
}

} // namespace

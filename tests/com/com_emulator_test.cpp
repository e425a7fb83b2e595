// The bundled emulator served as a real COM in-process server under the
// driver's ProgID, driven through the COM backend and the driver layer as
// the bench drives it: the connection pushed by reference before every
// command, methods called with one omitted argument, results read by name.
#include "automation/com/com_apartment.h"
#include "automation/object_factory.h"
#include "driver/connection.h"
#include "driver/driver_object.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <shlobj.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using automation::Variant;

constexpr char emulatorProgId[] = "AddIn.tarvik_v2019y";

// The error numbers and texts the device reports (the emulator's own table).
constexpr std::int32_t noLink = 1, shiftAlreadyOpen = 10, shiftClosed = 11, receiptOpen = 13,
                       paymentBelowTotal = 42;

// Sets a process environment variable for the test's lifetime. The server is
// in-process and shares the C runtime, so the emulator reads it when created.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            old_ = old;
        }
        _putenv_s(name, value.c_str());
    }
    ~ScopedVariable() { _putenv_s(name_.c_str(), old_ ? old_->c_str() : ""); }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

// A fresh device for each test: its own settings and data folders, removed
// afterwards.
class TempFolder {
public:
    TempFolder() {
        static int counter = 0;
        path_ = std::filesystem::temp_directory_path() /
                ("drvtest-emulator-com-" + std::to_string(GetCurrentProcessId()) + "-" +
                 std::to_string(counter++));
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    std::string operator/(const char* name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

// The device as the bench's commands reach it.
class Register {
public:
    Register()
        : driver_(std::make_unique<driver::DriverObject>(
              automation::makeDefaultObjectFactory()->create(emulatorProgId))) {}

    driver::DriverObject& driver() { return *driver_; }

    // A command: the connection first, by reference, then the method.
    std::int32_t command(const char* method) {
        driver_->put("NamePort", automation::Variant::byRef(&port));
        driver_->put("SpeedPort", automation::Variant::byRef(&speed));
        driver_->put("TimeOut", automation::Variant::byRef(&timeout));
        driver_->put("NumKKM", automation::Variant::byRef(&deviceNumber));
        return driver_->callInt32(method);
    }
    std::int32_t sale(const char16_t* name, std::int32_t quantity, std::int32_t price) {
        driver_->put("NameGoods", Variant(name));
        quantity_ = quantity;
        price_ = price;
        driver_->put("KolGoods", automation::Variant::byRef(&quantity_));
        driver_->put("PriceGoods", automation::Variant::byRef(&price_));
        driver_->put("Section", Variant(std::int32_t{1}));
        driver_->put("TaxGroup", Variant(std::int32_t{0}));
        driver_->put("IsMark", Variant(std::uint8_t{0}));
        driver_->put("AttrRaschet", Variant(std::int32_t{0}));
        driver_->put("TypeRaschet", Variant(std::int32_t{4}));
        return command("Sale");
    }
    std::int32_t closeWithCash(std::int32_t sum) {
        driver_->put("CodePay", Variant(std::int32_t{0}));
        payment_ = sum;
        driver_->put("SumPay", automation::Variant::byRef(&payment_));
        return command("CloseCheckExt");
    }
    // The error report the bench builds after a refusal.
    std::pair<std::int32_t, std::u16string> lastError() {
        driver_->call("GetDescriptionError");
        const std::u16string description = driver_->readText("DescriptionError");
        return {driver_->callInt32("GetLastErr"), description};
    }

    std::u16string port = u"COM1";
    std::int32_t speed = 19200;
    std::int32_t timeout = 7500;
    std::int32_t deviceNumber = 0;

private:
    std::unique_ptr<driver::DriverObject> driver_;
    std::int32_t quantity_ = 0;
    std::int32_t price_ = 0;
    std::int32_t payment_ = 0;
};

class EmulatorOverCom : public testing::Test {
protected:
    std::shared_ptr<automation::ComApartment> apartment = automation::joinApartment();
    TempFolder folder;
    ScopedVariable data{"XDG_DATA_HOME", folder / "data"};
    ScopedVariable config{"XDG_CONFIG_HOME", folder / "config"};
    ScopedVariable clock{"DRVTEST_EMULATOR_CLOCK", "2024-03-05 09:30:00"};
};

TEST_F(EmulatorOverCom, ShiftReceiptSaleAndCashClose) {
    Register kkm;
    ASSERT_EQ(kkm.command("GetStateVx"), 0);
    EXPECT_EQ(kkm.driver().readInt32("ModeVx"), 0) << "a fresh device has no shift open";
    EXPECT_EQ(kkm.command("OpenCheck"), shiftClosed);

    ASSERT_EQ(kkm.command("OpenSmen"), 0);
    ASSERT_EQ(kkm.command("OpenCheck"), 0);
    ASSERT_EQ(kkm.sale(u"ХЛЕБ \"БОРОДИНСКИЙ\"", 2000, 4550), 0); // 2 × 45.50
    EXPECT_EQ(kkm.closeWithCash(9000), paymentBelowTotal);
    EXPECT_EQ(kkm.lastError(),
              std::make_pair(paymentBelowTotal, std::u16string(u"Сумма оплаты меньше итога чека")));
    ASSERT_EQ(kkm.closeWithCash(10000), 0);
    EXPECT_EQ(kkm.lastError(), std::make_pair(0, std::u16string(u"Ошибок нет")));

    ASSERT_EQ(kkm.command("GetStateVx"), 0);
    EXPECT_EQ(kkm.driver().readInt32("ModeVx"), 1);
    EXPECT_EQ(kkm.driver().readInt32("StateDocVx"), 0) << "no receipt left open";
    EXPECT_EQ(kkm.driver().readInt32("CurDocVx"), 2) << "the shift opening and the receipt";
    EXPECT_EQ(kkm.driver().readInt32("DayKKM"), 5);
    EXPECT_EQ(kkm.driver().readInt32("HourKKM"), 9);
}

TEST_F(EmulatorOverCom, LastDocumentLinesAnswersTheLinesPrintedForTheReceipt) {
    Register kkm;
    EXPECT_EQ(kkm.driver().readText("LastDocumentLines"), u"") << "nothing printed yet";
    ASSERT_EQ(kkm.command("OpenSmen"), 0);
    ASSERT_EQ(kkm.command("OpenCheck"), 0);
    ASSERT_EQ(kkm.sale(u"ХЛЕБ", 1000, 4550), 0);
    ASSERT_EQ(kkm.closeWithCash(5000), 0);

    const std::u16string printed = kkm.driver().readText("LastDocumentLines");
    EXPECT_NE(printed.find(u"ХЛЕБ"), std::u16string::npos);
    EXPECT_NE(printed.find(u"=45.50"), std::u16string::npos);
    // Every line as the tape has it, 32 characters, one text without a
    // line break at its end.
    std::size_t lines = 0;
    for (std::size_t start = 0; start <= printed.size(); ++lines) {
        const std::size_t end = std::min(printed.find(u'\n', start), printed.size());
        EXPECT_EQ(end - start, 32u) << "line " << lines;
        start = end + 1;
    }
    EXPECT_GT(lines, 3u);
}

TEST_F(EmulatorOverCom, RefusalIsReportedThroughTheErrorMembers) {
    Register kkm;
    ASSERT_EQ(kkm.command("OpenSmen"), 0);
    ASSERT_EQ(kkm.command("OpenCheck"), 0);

    EXPECT_EQ(kkm.command("OpenCheck"), receiptOpen);
    EXPECT_EQ(kkm.lastError(),
              std::make_pair(receiptOpen, std::u16string(u"Открыт чек, операция невозможна")));
    EXPECT_EQ(kkm.command("OpenSmen"), shiftAlreadyOpen);
    EXPECT_EQ(kkm.lastError(), std::make_pair(shiftAlreadyOpen, std::u16string(u"Смена уже открыта")));
}

struct ConnectionCase {
    const char* name;
    void (*spoil)(Register&);
};

class BadConnection : public EmulatorOverCom, public testing::WithParamInterface<ConnectionCase> {};

INSTANTIATE_TEST_SUITE_P(
    EverySetting, BadConnection,
    testing::Values(ConnectionCase{"port", [](Register& r) { r.port = u"COM0"; }},
                    // A Linux serial device is no port on Windows.
                    ConnectionCase{"linux_device", [](Register& r) { r.port = u"/dev/ttyS0"; }},
                    ConnectionCase{"speed", [](Register& r) { r.speed = 19201; }},
                    ConnectionCase{"timeout", [](Register& r) { r.timeout = 0; }},
                    ConnectionCase{"device_number", [](Register& r) { r.deviceNumber = 12345; }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_P(BadConnection, FailsTheCommandAsNoLinkAndLeavesTheDeviceAlone) {
    {
        Register kkm;
        GetParam().spoil(kkm);
        EXPECT_EQ(kkm.command("OpenSmen"), noLink);
        EXPECT_EQ(kkm.lastError(), std::make_pair(noLink, std::u16string(u"Нет связи с ККТ")));
    }
    // One device has one holder at a time: the next object takes it over.
    Register good;
    EXPECT_EQ(good.command("OpenSmen"), 0) << "the refused opening changed nothing";
}

TEST_F(EmulatorOverCom, StateOutlivesTheObject) {
    {
        Register kkm;
        ASSERT_EQ(kkm.command("OpenSmen"), 0);
        ASSERT_EQ(kkm.command("OpenCheck"), 0);
        ASSERT_EQ(kkm.sale(u"ТОВАР", 1000, 1234), 0);
    }
    Register kkm;
    ASSERT_EQ(kkm.command("GetStateVx"), 0);
    EXPECT_EQ(kkm.driver().readInt32("StateDocVx"), 1) << "the receipt is still open";
    EXPECT_EQ(kkm.closeWithCash(1234), 0) << "and closes with the total sold before";
}

TEST_F(EmulatorOverCom, ServerDescribesItself) {
    Register kkm;
    const std::u16string file = kkm.driver().readText("NameFileServer");
    EXPECT_TRUE(file.ends_with(u"\\drvtest_emulator_com.dll")) << automation::toUtf8(file);
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(file))) << automation::toUtf8(file);
    EXPECT_FALSE(kkm.driver().readText("VersionFileServer").empty());
}

// ---- The native settings dialog ------------------------------------------------

std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The dialog pressed OK at once (the test seam): the settings shown are
// accepted, kept in the settings file, and the bench reads them back to
// unlock its commands.
TEST_F(EmulatorOverCom, AcceptedSettingsDialogUnlocksTheCommands) {
    const ScopedVariable seam{"DRVTEST_EMULATOR_DIALOG", "accept"};
    std::filesystem::create_directories(folder / "config/drvtest");
    {
        std::ofstream settings(folder / "config/drvtest/emulator.ini", std::ios::binary);
        settings << "[connection]\nport=COM7\nspeed=115200\ntimeout=3000\ndevice=0\n";
    }
    Register kkm;

    EXPECT_EQ(kkm.driver().callInt32("ShowPropPage"), 0);

    driver::TCOM connection;
    driver::readConnection(kkm.driver(), connection);
    EXPECT_EQ(connection, (driver::TCOM{u"COM7", 115200, 3000, 0}));
    const std::string kept = fileText(folder / "config/drvtest/emulator.ini");
    EXPECT_NE(kept.find("port=COM7"), std::string::npos) << kept;
    EXPECT_NE(kept.find("serial"), std::string::npos) << "the whole form is kept: " << kept;
}

// The dialog refuses what the Qt page refuses (a Linux serial device is no
// port here); nobody is there to correct it, so it ends cancelled and
// nothing changes.
class RefusedSettings : public EmulatorOverCom, public testing::WithParamInterface<const char*> {};

INSTANTIATE_TEST_SUITE_P(BadPorts, RefusedSettings, testing::Values("LPT1", "/dev/ttyS0"));

TEST_P(RefusedSettings, DialogEndsCancelledAndChangesNothing) {
    const ScopedVariable seam{"DRVTEST_EMULATOR_DIALOG", "accept"};
    std::filesystem::create_directories(folder / "config/drvtest");
    const std::string port = GetParam();
    const std::string invalid = "[connection]\nport=" + port + "\n";
    {
        std::ofstream settings(folder / "config/drvtest/emulator.ini", std::ios::binary);
        settings << invalid;
    }
    Register kkm;

    EXPECT_EQ(kkm.driver().callInt32("ShowPropPage"), 1);

    EXPECT_EQ(kkm.driver().readText("NamePort"), automation::fromUtf8(port));
    EXPECT_EQ(fileText(folder / "config/drvtest/emulator.ini"), invalid);
}

// Who the dialog is owned by, seen as the dialog is made: a hook on this
// thread, the one that calls the in-process server.
class DialogOwnerWatch {
public:
    DialogOwnerWatch() : hook_(SetWindowsHookExW(WH_CBT, &made, nullptr, GetCurrentThreadId())) {
        watch = this;
    }
    ~DialogOwnerWatch() {
        UnhookWindowsHookEx(hook_);
        watch = nullptr;
    }
    DialogOwnerWatch(const DialogOwnerWatch&) = delete;
    DialogOwnerWatch& operator=(const DialogOwnerWatch&) = delete;

    bool hooked() const { return hook_ != nullptr; }
    // The owner the dialog was made with; nullopt when no dialog was made.
    std::optional<HWND> owner() const { return owner_; }

private:
    static LRESULT CALLBACK made(int code, WPARAM window, LPARAM details) {
        if (code == HCBT_CREATEWND && watch != nullptr && !watch->owner_) {
            wchar_t name[16] = {};
            GetClassNameW(reinterpret_cast<HWND>(window), name, 16);
            if (std::wstring_view(name) == L"#32770") { // the system's dialog class
                watch->owner_ = reinterpret_cast<CBT_CREATEWNDW*>(details)->lpcs->hwndParent;
            }
        }
        return CallNextHookEx(nullptr, code, window, details);
    }

    static inline DialogOwnerWatch* watch = nullptr;
    HHOOK hook_;
    std::optional<HWND> owner_;
};

HWND hiddenWindow() {
    return CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
}

std::string idOf(HWND window) {
    return std::to_string(reinterpret_cast<std::uintptr_t>(window));
}

// The dialog is owned by the window the component host names
// (DRVTEST_OWNER_WINDOW); a name that is no window, or a window gone
// meanwhile, leaves it to the caller's active window, and it shows all the
// same.
TEST_F(EmulatorOverCom, TheSettingsDialogIsOwnedByTheWindowTheHostNames) {
    const ScopedVariable seam{"DRVTEST_EMULATOR_DIALOG", "accept"};
    const HWND owner = hiddenWindow();
    ASSERT_NE(owner, nullptr);
    const HWND gone = hiddenWindow();
    ASSERT_NE(gone, nullptr);
    DestroyWindow(gone);
    struct Case {
        const char* name;
        std::string named;
        bool ownedByTheNamedWindow; // else by the active window
    };
    const Case cases[] = {
        {"a window", idOf(owner), true},
        {"none", "", false},
        {"a window gone", idOf(gone), false},
        {"no number", "window", false},
        {"past 64 bits", "99999999999999999999999", false},
    };
    Register kkm;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ScopedVariable named{"DRVTEST_OWNER_WINDOW", c.named};
        // (A modal dialog's owner is active again once the dialog ends.)
        const HWND expected = c.ownedByTheNamedWindow ? owner : GetActiveWindow();
        const DialogOwnerWatch watch;
        ASSERT_TRUE(watch.hooked());
        EXPECT_EQ(kkm.driver().callInt32("ShowPropPage"), 0);
        ASSERT_TRUE(watch.owner());
        EXPECT_EQ(*watch.owner(), expected);
        EXPECT_NE(*watch.owner(), gone);
    }
    DestroyWindow(owner);
}

// ---- Per-user folders ---------------------------------------------------------

std::filesystem::path knownFolder(const KNOWNFOLDERID& id) {
    PWSTR path = nullptr;
    EXPECT_EQ(SHGetKnownFolderPath(id, 0, nullptr, &path), S_OK);
    std::filesystem::path folder = path != nullptr ? std::filesystem::path(path) : std::filesystem::path();
    CoTaskMemFree(path);
    return folder;
}

// Without overrides the device lives in the user's local application data
// and its settings in the roaming one, whatever the working directory.
TEST_F(EmulatorOverCom, StateAndSettingsLiveInTheUsersFolders) {
    const ScopedVariable noData{"XDG_DATA_HOME", ""};
    const ScopedVariable noConfig{"XDG_CONFIG_HOME", ""};
    const ScopedVariable seam{"DRVTEST_EMULATOR_DIALOG", "accept"};
    const std::filesystem::path state = knownFolder(FOLDERID_LocalAppData) / "drvtest" / "emulator-state.txt";
    const std::filesystem::path settings = knownFolder(FOLDERID_RoamingAppData) / "drvtest" / "emulator.ini";
    ASSERT_NE(state.parent_path(), settings.parent_path());
    std::filesystem::remove(state);
    std::filesystem::remove(settings);
    const std::filesystem::path workingDirectory = std::filesystem::current_path();
    std::filesystem::current_path(folder / "");
    {
        Register kkm;
        EXPECT_EQ(kkm.command("OpenSmen"), 0);
        EXPECT_EQ(kkm.driver().callInt32("ShowPropPage"), 0);
    }
    std::filesystem::current_path(workingDirectory);

    EXPECT_TRUE(std::filesystem::exists(state)) << state.string();
    EXPECT_TRUE(std::filesystem::exists(settings)) << settings.string();
    EXPECT_FALSE(std::filesystem::exists(folder / ".local")) << "nothing under the working directory";
    std::filesystem::remove(state);
    std::filesystem::remove(state.parent_path() / "emulator-tape.txt");
    std::filesystem::remove(settings);
}

} // namespace

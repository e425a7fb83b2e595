// The settings page's rules, shared by the Qt page and the native Windows
// dialog: what the fields show, what they accept, and which field a refusal
// names.
#include "settings_form.h"

#include <gtest/gtest.h>

#include <ostream>

namespace emulator {
namespace {

// The form that the tests below start from. It is accepted as it stands, so spoiling one field
// leaves one possible reason for a refusal. The device number equals the serial number because the
// form takes nothing else but 0.
SettingsForm validForm() {
    Settings s;
    s.port = "COM3";
    s.speed = 115200;
    s.timeout = 3000;
    s.serialNumber = 10000001;
    s.deviceNumber = 10000001;
    s.inn = "1234567894";
    s.operatorPassword = 42;
    s.fault = Fault::PaperOut;
    s.lineDelay = true;
    return formOf(s);
}

TEST(SettingsForm, ShowsTheSettingsAndReadsThemBack) {
    const SettingsForm form = validForm();
    EXPECT_EQ(form.password, "42");
    EXPECT_EQ(form.timeout, "3000");

    // The second argument holds the defaults, and every field checked below differs from its
    // default. A value taken from there instead of from the form would show.
    const FormReading reading = readForm(form, Settings{});

    // The reason is read when the assertion fails, and then the refusal is the part that is
    // filled.
    ASSERT_TRUE(reading.settings) << reading.refusal->reason;
    EXPECT_EQ(reading.settings->port, "COM3");
    EXPECT_EQ(reading.settings->speed, 115200);
    EXPECT_EQ(reading.settings->timeout, 3000);
    EXPECT_EQ(reading.settings->deviceNumber, 10000001u);
    EXPECT_EQ(reading.settings->operatorPassword, 42);
    EXPECT_EQ(reading.settings->fault, Fault::PaperOut);
    EXPECT_TRUE(reading.settings->lineDelay);
}

// 14400 is not a standard speed, so the form has no entry for it and falls back to the default
// speed instead of showing a wrong one.
TEST(SettingsForm, SpeedNotOfferedShowsTheDefault) {
    Settings s;
    s.speed = 14400;
    EXPECT_EQ(formOf(s).speed, Settings{}.speed);
}

// One case: a change that breaks a single field of the valid form, with the field and the exact
// text the refusal must give.
struct Refusal {
    const char* name;
    // A plain function pointer, so the lambdas in the table cannot capture anything.
    void (*spoil)(SettingsForm&);
    FormField field;
    const char* reason;
};

// ctest lists each case by this instead of its bytes.
void PrintTo(const Refusal& value, std::ostream* out) {
    *out << value.name;
}

// Has no members of its own; it ties the parameter type to the test below.
class Refusals : public testing::TestWithParam<Refusal> {};

// Several values lie just outside a limit: 0 and 60001 around 1 to 60000, and 2147483648 one above
// the largest 32-bit signed number. The bad INN is the valid one with its last digit changed from
// 4 to 5, and device number 5 is neither 0 nor the serial number. The names become parts of test
// names, so they must be unique and hold just letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    EveryRule, Refusals,
    testing::Values(Refusal{"port", [](SettingsForm& f) { f.port = "LPT1"; }, FormField::Port,
                            "Неверное имя порта (COM1..COM256 или /dev/tty...)"},
                    Refusal{"speed", [](SettingsForm& f) { f.speed = 14400; }, FormField::Speed,
                            "Неверная скорость порта"},
                    Refusal{"timeout_zero", [](SettingsForm& f) { f.timeout = "0"; }, FormField::Timeout,
                            "Таймаут: от 1 до 60000 мс"},
                    Refusal{"timeout_too_long", [](SettingsForm& f) { f.timeout = "60001"; },
                            FormField::Timeout, "Таймаут: от 1 до 60000 мс"},
                    Refusal{"serial_empty", [](SettingsForm& f) { f.serial = ""; }, FormField::Serial,
                            "Неверный заводской номер"},
                    Refusal{"serial_zero", [](SettingsForm& f) { f.serial = "0"; }, FormField::Serial,
                            "Неверный заводской номер"},
                    Refusal{"serial_too_big", [](SettingsForm& f) { f.serial = "2147483648"; },
                            FormField::Serial, "Неверный заводской номер"},
                    Refusal{"device_number", [](SettingsForm& f) { f.deviceNumber = "5"; },
                            FormField::DeviceNumber, "Номер ККТ: 0 или заводской номер"},
                    Refusal{"inn", [](SettingsForm& f) { f.inn = "1234567895"; }, FormField::Inn,
                            "Неверный ИНН (10 или 12 цифр с контрольными цифрами)"},
                    Refusal{"password_empty", [](SettingsForm& f) { f.password = ""; }, FormField::Password,
                            "Пароль оператора: от 1 до 10 цифр, не больше 2147483647"},
                    Refusal{"password_too_big", [](SettingsForm& f) { f.password = "2147483648"; },
                            FormField::Password, "Пароль оператора: от 1 до 10 цифр, не больше 2147483647"},
                    Refusal{"password_letters", [](SettingsForm& f) { f.password = "12a4"; },
                            FormField::Password, "Пароль оператора: от 1 до 10 цифр, не больше 2147483647"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_P(Refusals, NameTheFieldAndTheReason) {
    SettingsForm form = validForm();
    GetParam().spoil(form);

    const FormReading reading = readForm(form, Settings{});

    // A reading holds either settings or a refusal. One bad field must leave no settings at all,
    // not a partly filled set.
    EXPECT_FALSE(reading.settings);
    // An ASSERT, because the lines below dereference the refusal.
    ASSERT_TRUE(reading.refusal);
    EXPECT_EQ(reading.refusal->field, GetParam().field);
    EXPECT_EQ(reading.refusal->reason, GetParam().reason);
}

TEST(SettingsForm, AnyDeviceAndTrimmedPortAreAccepted) {
    SettingsForm form = validForm();
    // Zero stands for any device, so it is accepted although the serial number is 10000001.
    form.deviceNumber = "0";
    // The spaces at both ends are removed by the form; the port rule itself refuses a name with a
    // space after it.
    form.port = "  /dev/ttyUSB0 ";

    const FormReading reading = readForm(form, Settings{});

    ASSERT_TRUE(reading.settings);
    EXPECT_EQ(reading.settings->deviceNumber, 0u);
    EXPECT_EQ(reading.settings->port, "/dev/ttyUSB0");
}

} // namespace
} // namespace emulator

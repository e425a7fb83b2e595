// A COM in-process server that does harm inside a method, for the component
// host's tests on Windows (the twin of tests/modules/hostile_module.c's
// DRVTEST_HOSTILE_MODE). Its object knows every name, takes every put and
// answers every read and method with 0, except in the member
// DRVTEST_HOSTILE_AT names (OpenSmen by default), where the mode in
// DRVTEST_HOSTILE_MODE does its harm:
//   segfault        writes through a wild pointer (an access violation)
//   exit0, exit3    exit(0), exit(3)
//   hang            never returns
//   slow            answers after a second and a half
//   chatter         writes an escape sequence, BEL and CR to its standard
//                   output, then answers as usual
//   owner-window    no harm: answers the text of DRVTEST_OWNER_WINDOW (the
//                   window its host names as the owner of its dialogs), a
//                   blank and its thread's active window as a number
// Only a component host survives these; the bench must fail the call and go
// on.
#include "com_server.h"
#include "component_support.h"

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using automation::Variant;

std::string environment(const char* name, const char* otherwise) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : otherwise;
}

void doHarm() {
    const std::string mode = environment("DRVTEST_HOSTILE_MODE", "");
    if (mode == "segfault") {
        volatile std::uintptr_t wild = 16;
        *reinterpret_cast<volatile int*>(wild) = 1;
    } else if (mode == "exit0") {
        std::exit(0);
    } else if (mode == "exit3") {
        std::exit(3);
    } else if (mode == "hang") {
        for (;;) {
            Sleep(INFINITE);
        }
    } else if (mode == "slow") {
        Sleep(1500);
    } else if (mode == "chatter") {
        std::printf("hostile says \x1b[31mred\x07\rback\n");
        std::fflush(stdout);
    }
}

class Hostile : public component::Object {
public:
    std::optional<dt_dispid> findMember(std::u16string_view name) override {
        for (std::size_t i = 0; i < names_.size(); ++i) {
            if (component::sameName(name, names_[i])) {
                return static_cast<dt_dispid>(i + 1);
            }
        }
        std::string ascii;
        for (const char16_t c : name) {
            ascii += c < 0x80 ? static_cast<char>(c) : '?';
        }
        names_.push_back(ascii);
        return static_cast<dt_dispid>(names_.size());
    }

    Variant invokeMember(dt_dispid id, std::uint32_t, std::span<component::Param>) override {
        const std::string at = environment("DRVTEST_HOSTILE_AT", "OpenSmen");
        if (id >= 1 && static_cast<std::size_t>(id) <= names_.size() &&
            component::sameName(automation::fromUtf8(at), names_[static_cast<std::size_t>(id) - 1])) {
            if (environment("DRVTEST_HOSTILE_MODE", "") == "owner-window") {
                const std::string active =
                    std::to_string(reinterpret_cast<std::uintptr_t>(GetActiveWindow()));
                return Variant(automation::fromUtf8(environment("DRVTEST_OWNER_WINDOW", "") + " " + active));
            }
            doHarm();
        }
        return Variant(std::int32_t{0});
    }

private:
    std::vector<std::string> names_;
};

std::unique_ptr<component::Object> makeHostile() {
    return std::make_unique<Hostile>();
}

} // namespace

DRVTEST_COMPONENT_MODULE({"DrvTest.Hostile", &makeHostile})

DRVTEST_COM_SERVER({"DrvTest.Hostile",
                    {0x9d3a6c52, 0x1f4e, 0x4b87, {0xa2, 0x6d, 0x3c, 0x81, 0x5e, 0x07, 0xb9, 0x44}}})

// The price of the bitness bridge: one member access to the emulator through
// the 32-bit component host (drvtest-host32.exe with the emulator's 32-bit
// server, as the bench reaches a 32-bit driver) against the same access to
// the 64-bit emulator through the 64-bit host (drvtest-host.exe), in one run.
// Rounds of the two alternate (which one goes first alternates too), and each
// figure is the median of the per-round ratios, with the middle half of them
// as its spread, so that a busy machine slows both sides of a ratio alike.
//
// Each host is named here, and each creates the class from its own registry
// view: the emulator must be registered in both (the 64-bit server with the
// 64-bit regsvr32, the 32-bit one with the 32-bit regsvr32).
//
// Where the 32-bit code is emulated (the 32-bit Wine of scripts/wine32.sh,
// qemu-i386), the qemu share is the part of a bridge round's wall time spent
// running the 32-bit host's own code: the user-mode CPU time of the qemu
// process that runs drvtest-host32.exe (qemu translates and runs the 32-bit
// code in user mode; the system calls it makes for it run natively in the
// kernel, counted apart), over the round's wall time. The host and the
// emulator's 32-bit server are the only 32-bit code in the access; the
// caller, the pipe and Wine's server are 64-bit and native. The same shares
// of the 64-bit host are shown beside them. A null call (a bare round trip
// over the channel with a request's worth of bytes, no COM call behind it)
// through each host shows what the channel alone costs.
//
// The hosts' CPU times are the kernel's accounting (Z:\proc\PID\stat, Wine's
// view of Linux's /proc; the process found by the host's path in its command
// line), since Wine's GetProcessTimes gives the caller's own times for any
// process. Elsewhere the shares are reported as not known.
//
//     bridge_access_bench [rounds [accesses per round]]    (default 15, 1000)
//
// Exits 2 when a host or an access fails (a broken run), never on a figure.
#include "automation/error.h"
#include "automation/isolation/isolated_factory.h"
#include "driver/driver_object.h"
#include "figures.h"

#include <windows.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr const char* progId = "AddIn.tarvik_v2019y";

std::filesystem::path besideThisProgram(const wchar_t* file) {
    std::wstring path(MAX_PATH, L'\0');
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    path.resize(length);
    return std::filesystem::path(path).parent_path() / file;
}

const std::filesystem::path procFolder = L"Z:\\proc";
// Linux counts process times in USER_HZ ticks, 100 a second on every
// architecture it runs Wine on.
constexpr double ticksPerSecond = 100;

std::string readAll(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string lowerCase(std::string text) {
    for (char& c : text) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

// The kernel's record of the Linux process whose command line holds `program`
// (the host just started, by its full path); empty when there is none to see.
std::filesystem::path kernelStatOf(const std::filesystem::path& program) {
    std::error_code ec;
    const std::string wanted = lowerCase(program.string());
    for (const auto& entry : std::filesystem::directory_iterator(procFolder, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        if (lowerCase(readAll(entry.path() / "cmdline")).find(wanted) != std::string::npos) {
            return entry.path() / "stat";
        }
    }
    return {};
}

struct CpuTime {
    double user = 0;
    double system = 0;
};

// A process's user and system time from its stat record: the fields after the
// command's name in parentheses, utime and stime the 12th and 13th of them.
std::optional<CpuTime> cpuTime(const std::filesystem::path& stat) {
    if (stat.empty()) {
        return std::nullopt;
    }
    const std::string record = readAll(stat);
    const auto nameEnd = record.rfind(')');
    if (nameEnd == std::string::npos) {
        return std::nullopt;
    }
    std::istringstream fields(record.substr(nameEnd + 1));
    std::string field;
    double utime = -1, stime = -1;
    for (int i = 1; i <= 13 && fields >> field; ++i) {
        if (i == 12) {
            utime = std::strtod(field.c_str(), nullptr);
        } else if (i == 13) {
            stime = std::strtod(field.c_str(), nullptr);
        }
    }
    if (utime < 0 || stime < 0) {
        return std::nullopt;
    }
    return CpuTime{utime / ticksPerSecond, stime / ticksPerSecond};
}

// One side of the comparison: the emulator in one host.
struct Side {
    const wchar_t* hostFile;
    std::unique_ptr<driver::DriverObject> driver;
    automation::Dispatch* object = nullptr; // owned by driver
    std::filesystem::path hostStat;         // empty: its CPU time is not known
};

void open(Side& side) {
    automation::IsolationOptions options;
    options.hostProgram = besideThisProgram(side.hostFile);
    auto object = automation::createIsolated({}, progId, options);
    side.object = object.get();
    side.driver = std::make_unique<driver::DriverObject>(std::move(object));
    side.hostStat = kernelStatOf(options.hostProgram);
}

// What one block of accesses took: wall time per access, and the host's CPU
// time over the wall time (negative when the host's time is not known).
struct Block {
    double microseconds = 0;
    double wallSeconds = 0;
    std::optional<CpuTime> host;
};

Block measure(Side& side, int accesses, const std::function<void(Side&)>& access) {
    const auto cpuBefore = cpuTime(side.hostStat);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < accesses; ++i) {
        access(side);
    }
    const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
    const auto cpuAfter = cpuTime(side.hostStat);
    Block block;
    block.microseconds = wall.count() * 1e6 / accesses;
    block.wallSeconds = wall.count();
    if (cpuBefore && cpuAfter) {
        block.host = CpuTime{cpuAfter->user - cpuBefore->user, cpuAfter->system - cpuBefore->system};
    }
    return block;
}

struct Access {
    std::string name;
    std::function<void(Side&)> run;
};

// The host's CPU time is counted in the kernel's ticks (10 ms), so a share
// is taken over all rounds together; the per-round values give the spread.
struct Share {
    std::vector<double> userPerRound;
    double userSeconds = 0;
    double systemSeconds = 0;
    double wallSeconds = 0;
    bool known = true;

    void add(const Block& block) {
        known = known && block.host.has_value();
        if (known && block.wallSeconds > 0) {
            userPerRound.push_back(block.host->user / block.wallSeconds);
            userSeconds += block.host->user;
            systemSeconds += block.host->system;
            wallSeconds += block.wallSeconds;
        }
    }
};

struct Series {
    std::vector<double> bridge, own;
    Share bridgeShare, ownShare;
};

void printShare(const std::string& figure, const Share& share) {
    const bench::Spread spread = bench::spreadOf(share.userPerRound);
    const double wall = share.wallSeconds > 0 ? share.wallSeconds : 1;
    std::printf("%-46s %10.3f       rounds %.3f-%.3f (%zu); system calls %.3f  (no target)\n", figure.c_str(),
                share.userSeconds / wall, spread.low, spread.high, spread.count, share.systemSeconds / wall);
}

void report(const std::string& name, const Series& s) {
    bench::printSpreadInformation(name + ", 64-bit host", bench::spreadOf(s.own), "us");
    bench::printSpreadInformation(name + ", 32-bit bridge", bench::spreadOf(s.bridge), "us");
    bench::printSpreadInformation(name + ", bridge / 64-bit host", bench::pairedRatios(s.bridge, s.own), "x");
    if (!s.bridgeShare.known || !s.ownShare.known) {
        std::printf("%-46s (the hosts' CPU time is not known here)\n", (name + ", host's share").c_str());
        return;
    }
    printShare(name + ", qemu share (32-bit code)", s.bridgeShare);
    printShare(name + ", 64-bit host's code, share", s.ownShare);
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    const int accesses = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1000;
    Side bridge{L"drvtest-host32.exe", {}, nullptr, {}};
    Side own{L"drvtest-host.exe", {}, nullptr, {}};
    try {
        open(bridge);
        open(own);
    } catch (const automation::Error& e) {
        std::fprintf(stderr,
                     "bridge_access_bench: %s\n(the emulator must be registered in both registry views, "
                     "drvtest-host.exe and drvtest-host32.exe beside this program)\n",
                     e.what());
        return 2;
    }

    std::int32_t speed = 19200;
    const std::array<unsigned char, 64> request{};
    const std::vector<Access> kinds{
        {"put (integer variable)",
         [&speed](Side& s) { s.driver->put("SpeedPort", automation::Variant::byRef(&speed)); }},
        {"read (text)", [](Side& s) { (void)s.driver->read("NamePort"); }},
        {"null call",
         [&request](Side& s) {
             if (!automation::pingIsolated(*s.object, request)) {
                 throw std::runtime_error("the null call through the host failed");
             }
         }},
    };
    std::vector<Series> series(kinds.size());
    try {
        for (const auto& kind : kinds) { // warm both paths up
            kind.run(bridge);
            kind.run(own);
        }
        for (int round = 0; round < rounds; ++round) {
            for (std::size_t k = 0; k < kinds.size(); ++k) {
                Block b{}, o{};
                if (round % 2 == 0) {
                    b = measure(bridge, accesses, kinds[k].run);
                    o = measure(own, accesses, kinds[k].run);
                } else {
                    o = measure(own, accesses, kinds[k].run);
                    b = measure(bridge, accesses, kinds[k].run);
                }
                series[k].bridge.push_back(b.microseconds);
                series[k].own.push_back(o.microseconds);
                series[k].bridgeShare.add(b);
                series[k].ownShare.add(o);
            }
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bridge_access_bench: an access failed: %s\n", e.what());
        return 2;
    }
    std::printf("%d rounds of %d accesses each, the two hosts alternating\n", rounds, accesses);
    for (std::size_t k = 0; k < kinds.size(); ++k) {
        report(kinds[k].name, series[k]);
    }
    for (const Side* side : {&bridge, &own}) {
        if (const auto total = cpuTime(side->hostStat)) {
            std::printf("%ls's CPU time since its start: %.2f s user, %.2f s system\n", side->hostFile,
                        total->user, total->system);
        }
    }
    return 0;
}

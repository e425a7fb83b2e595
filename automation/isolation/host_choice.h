#pragma once
// Which process a COM class runs in when the bench isolates it (Windows),
// from what the registry says about the class. Plain data in, plain answer
// out: tested on every platform, without a registry or a second bitness.

#include <string>

namespace automation::isolation {

// What the registry says about a class.
struct ClassRegistration {
    bool inprocOwnView = false;   // CLSID\{...}\InprocServer32 in the bench's own registry view
    bool inprocOtherView = false; // ... in the other bitness's view (WOW64)
    bool localServer = false;     // CLSID\{...}\LocalServer32
};

enum class HostChoice {
    ownBitness,   // an in-process server the bench could load: in the host of the bench's bitness
    otherBitness, // an in-process server for the other bitness only: in the host of that bitness
    direct,       // a local server (a process of its own already), or nothing COM could create:
                  // CoCreateInstance in the bench says what there is to say
};

HostChoice chooseHost(const ClassRegistration& registration);

// The bitness of the host for a choice from a bench of `benchBitness`.
int hostBitness(HostChoice choice, int benchBitness);

// The host program's file name for a bitness: drvtest-host.exe (64-bit),
// drvtest-host32.exe (32-bit); drvtest-host on Linux, which has one.
std::string hostFileName(int bitness);

} // namespace automation::isolation

/*
 * Turns a class's registry flags into a host choice, that choice into a bitness, and the bitness
 * into a file name.
 */
#include "automation/isolation/host_choice.h"

namespace automation::isolation {

HostChoice chooseHost(const ClassRegistration& registration) {
    // The own view wins when both views hold the class.
    if (registration.inprocOwnView) {
        return HostChoice::ownBitness;
    }
    if (registration.inprocOtherView) {
        return HostChoice::otherBitness;
    }
    return HostChoice::direct;
}

int hostBitness(HostChoice choice, int benchBitness) {
    if (choice == HostChoice::otherBitness) {
        return benchBitness == 64 ? 32 : 64;
    }
    return benchBitness;
}

std::string hostFileName(int bitness) {
    return bitness == 32 ? DRVTEST_HOST_FILE_32 : DRVTEST_HOST_FILE_64;
}

} // namespace automation::isolation

/*
 * Gathers the files a command line asks to have written, words the messages about a kept register
 * and a failed creation, and turns the run's verdict into one exit status.
 */
#include "workflow.h"

#include "exit_status.h"

#include <iostream>

namespace runner {

std::vector<OutputFile> outputFiles(const CommandLine& line, const std::string& traceFile) {
    std::vector<OutputFile> outputs;
    if (!line.junitFile.empty())
        outputs.push_back({"JUnit report", line.junitFile});
    if (!traceFile.empty())
        outputs.push_back({"trace file", traceFile});
    return outputs;
}

void printKeptDevice(const CommandLine& line, const FreshDevice& device) {
    if (!line.keepDevice.empty())
        std::cout << "register kept in " << device.folder().string() << " (its tape: drvtest-tape "
                  << device.folder().string() << ")" << std::endl;
}

std::string creationFailure(const std::string& progId, const std::exception& error) {
    return "cannot create \"" + progId + "\": " + error.what();
}

// The tests run from gravest to mildest: with reportLost and componentLost both set the result is
// exitBadInput, and allMet counts only when neither is set.
int exitStatus(const Verdict& verdict) {
    if (verdict.reportLost)
        return exitBadInput;
    if (verdict.componentLost)
        return exitComponentLost;
    return verdict.allMet ? exitMet : exitUnmet;
}

} // namespace runner

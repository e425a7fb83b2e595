#pragma once
// The chain of object factories both programs create the driver with,
// assembled in one place from one set of options: the platform's factory
// (the component in a component host of its own, or in the program's own
// process, or every object from one module such as the bundled emulator),
// and over it the tracing factory when a trace file is asked for.

#include "automation/isolation/isolated_factory.h"
#include "automation/object_factory.h"
#include "automation/trace.h"

#include <cstdint>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

namespace session {

struct ComponentSessionOptions {
    // The component in the program's own process instead of a component
    // host (--in-process).
    bool inProcess = false;
    // The component host program; empty: drvtest-host beside the program.
    std::filesystem::path hostProgram;
    // How long a call and a creation may go unanswered and who decides then
    // (a time limit, the window's box); null: as long as they take.
    std::shared_ptr<automation::SlowAnswerPolicy> slowAnswer;
    // The host's memory limit in MiB; 0: the default.
    std::uint64_t hostMemoryMiB = 0;
    // Hears of a component that ends badly when it is let go; null: standard
    // error only.
    std::shared_ptr<automation::ReleaseFailures> releaseFailures;
    // Every object from this module whatever ProgID is asked for (the
    // bundled emulator as a comparison's reference); none: the registry's.
    std::optional<automation::ModuleFile> servingModule;
    // The trace file; empty: no tracing layer at all, so that nothing is
    // written and no call pays for it.
    std::filesystem::path traceFile;
    // The program a trace's messages name, and where they go.
    std::string programName = "drvtest";
    std::ostream* traceErrors = &std::cerr;
};

// What the options give a component host.
automation::IsolationOptions isolationOptions(const ComponentSessionOptions& options);

// The platform's factory alone, as the options ask (no tracing).
std::unique_ptr<automation::ObjectFactory> makePlatformFactory(const ComponentSessionOptions& options);

// The platform's factory with the component host for `progId` started at
// once, so that it loads the component while the program starts (the window
// starts its toolkit meanwhile); when the options keep the component in
// process, just the platform's factory.
std::unique_ptr<automation::ObjectFactory> startAhead(const ComponentSessionOptions& options,
                                                      const std::string& progId);

// The whole chain, owned: the factory to create objects with, and the trace
// file when there is one.
class ComponentSession {
public:
    // `platformAhead`, when given, is the platform's factory startAhead made
    // from the same options. Throws automation::Error when the trace file
    // cannot be opened.
    explicit ComponentSession(const ComponentSessionOptions& options,
                              std::unique_ptr<automation::ObjectFactory> platformAhead = nullptr);

    automation::ObjectFactory& factory() { return traced_ ? *traced_ : *platform_; }
    // Null without a trace file.
    const std::shared_ptr<automation::TraceFile>& trace() const { return trace_; }
    // Whether a line of the trace was lost (the trace is then incomplete).
    bool traceFailed() const { return trace_ && trace_->failed(); }

private:
    std::unique_ptr<automation::ObjectFactory> platform_;
    std::shared_ptr<automation::TraceFile> trace_;
    std::unique_ptr<automation::ObjectFactory> traced_;
};

} // namespace session

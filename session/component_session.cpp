/*
 * Builds the object factories that components are created through, choosing by the options between
 * in-process and isolated creation. A session takes a platform factory, either started ahead or
 * made on the spot, and puts a tracing factory over it only when a trace file is named.
 */
#include "component_session.h"

#include "driver/trace_secrets.h"

namespace session {

automation::IsolationOptions isolationOptions(const ComponentSessionOptions& options) {
    automation::IsolationOptions isolation;
    isolation.slowAnswer = options.slowAnswer;
    isolation.hostProgram = options.hostProgram;
    isolation.hostMemoryMiB = options.hostMemoryMiB;
    isolation.releaseFailures = options.releaseFailures;
    return isolation;
}

std::unique_ptr<automation::ObjectFactory> makePlatformFactory(const ComponentSessionOptions& options) {
    if (options.servingModule) {
        // A serving module is considered first, so it replaces the default source of objects both
        // in process and isolated.
        if (options.inProcess)
            return automation::makeModuleObjectFactory(*options.servingModule);
        return std::make_unique<automation::IsolatedObjectFactory>(
            automation::isolation::makeModuleIsolationBackend(*options.servingModule),
            isolationOptions(options));
    }
    if (options.inProcess)
        return automation::makeDefaultObjectFactory();
    return std::make_unique<automation::IsolatedObjectFactory>(isolationOptions(options));
}

std::unique_ptr<automation::ObjectFactory> startAhead(const ComponentSessionOptions& options,
                                                      const std::string& progId) {
    // Only an isolated factory without a serving module is prepared ahead; the other combinations
    // get the ordinary factory and progId goes unused.
    if (options.inProcess || options.servingModule)
        return makePlatformFactory(options);
    auto isolated = std::make_unique<automation::IsolatedObjectFactory>(isolationOptions(options));
    isolated->prepare(progId);
    return isolated;
}

ComponentSession::ComponentSession(const ComponentSessionOptions& options,
                                   std::unique_ptr<automation::ObjectFactory> platformAhead)
    : platform_(platformAhead ? std::move(platformAhead) : makePlatformFactory(options)) {
    if (options.traceFile.empty())
        return;
    trace_ =
        std::make_shared<automation::TraceFile>(options.traceFile, *options.traceErrors, options.programName);
    // The tracing factory works on the factory platform_ owns. Members are destroyed in reverse
    // order of declaration, so traced_ goes before platform_.
    traced_ = std::make_unique<automation::TracingObjectFactory>(*platform_, trace_, driver::traceSecrets());
}

} // namespace session

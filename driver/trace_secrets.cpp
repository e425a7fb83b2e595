/*
 * Joins the catalogue's secret member list with the settings' password check, passed uncalled.
 */
#include "trace_secrets.h"

#include "bench_settings.h"
#include "catalogue.h"

namespace driver {

automation::TraceSecrets traceSecrets() {
    return {.members = secretMembers(), .isConfigured = bench_settings::isOperatorPassword};
}

} // namespace driver

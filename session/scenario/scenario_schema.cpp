/*
 * Builds the schema as one JSON value, with the step, expectation and connection schemas under
 * "$defs", where the step lists and the connection refer to them by "$ref", and returns it as
 * indented text.
 */
#include "scenario_schema.h"

#include "scenario.h"
#include "scenario_values.h"
#include "steps/expectation_json.h"

namespace runner {

std::string scenarioSchema() {
    const Json stepList = {{"type", "array"}, {"items", {{"$ref", "#/$defs/step"}}}};
    // A copy, so "minItems" does not reach stepList: readScenario refuses an empty "setup" or
    // "steps" but accepts an empty "finally".
    Json required = stepList;
    required["minItems"] = 1;
    Json setup = required;
    setup["description"] = "steps run before \"steps\"; the first that fails ends the scenario, whose "
                           "\"finally\" steps still run";
    const Json schema = {
        {"$schema", "https://json-schema.org/draft/2020-12/schema"},
        {"title", "drvtest-run scenario"},
        {"type", "object"},
        {"properties",
         {{"$schema", {{"type", "string"}}},
          {"note", {{"type", "string"}}},
          {"connection", {{"$ref", "#/$defs/connection"}}},
          {"vars", varsSchema()},
          {"table", tableSchema()},
          {"setup", setup},
          {"steps", required},
          {"finally", stepList}}},
        {"required", Json::array({"steps"})},
        {"additionalProperties", false},
        {"$defs",
         {{"step", stepSchema()}, {"expect", expectationSchema()}, {"connection", connectionSchema()}}}};
    return schema.dump(2) + "\n";
}

} // namespace runner

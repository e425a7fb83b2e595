#pragma once
// The values a scenario carries: its "vars" (with --var over them), its
// "table" (inline rows, or a CSV or JSON file beside the scenario: one run
// per row), what its steps save, and the checks of every use before the run.

#include "scenario.h"

#include <cstddef>
#include <ostream>
#include <string>

namespace runner {

// Reads the top object's "vars" and "table" into `scenario`, --var over the
// vars. Throws ScenarioError naming the key, the row, the file and its line.
void readScenarioValues(const Json& root, Scenario& scenario, const ScenarioInputs& inputs);
// Checks every use of a value (a var, a column, or a name an earlier step
// saves) and reads each step that uses values with every row's values, the
// names saved only as the run goes standing in as "0"; the first row's read
// is the step's kind. Also finds the names that fill a secret field.
void checkValueUses(Scenario& scenario);

// The runs the scenario makes: one per row of its table, else one.
std::size_t runCount(const Scenario& scenario);
// What run `row` starts with: the vars and that row's values.
Values startingValues(const Scenario& scenario, std::size_t row);
// The run's suite: `base` for a scenario without a table, else `base` with
// the row's number and its "name" column or its values (a secret's hidden).
std::string runSuiteName(const std::string& base, const Scenario& scenario, std::size_t row);

// The step's name in run `row`: its uses of the vars and the row's values
// put in (a name saved as the run goes, or a secret, stays as written).
std::string shownName(const Step& step, const Scenario& scenario, std::size_t row);

// Every step each run of the scenario makes, one a line, with what is known
// before the run put in (a secret's value never).
void listRuns(std::ostream& out, const std::string& suite, const Scenario& scenario);

// Why the scenario cannot be compared side by side (its table, its saves:
// one run on two components has one set of values); empty when it can. Its
// vars are known before the run, so the steps that use them compare.
std::string notComparable(const Scenario& scenario);

// "vars" and "table" as the scenario's writer writes them (the rows inline).
void writeScenarioValues(Json& root, const Scenario& scenario);
// The schema of "vars" and "table".
Json varsSchema();
Json tableSchema();

} // namespace runner

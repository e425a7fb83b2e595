#!/usr/bin/env bash
# Traces a scenario on a new register, then replays the trace on another new
# register: every access must come back the same (the clock left out), the
# operator password's wrong and right marks included.
#
#     trace_and_replay.sh DRVTEST_RUN SCENARIO
set -euo pipefail
program=$1
scenario=$2
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
"$program" --fresh-device --trace "$folder/trace.jsonl" "$scenario"
grep -q '"member":"PasswordOper".*"value":"\*\*\*x"' "$folder/trace.jsonl" || {
    echo "the trace does not mark the wrong password"
    exit 1
}
grep -q '"member":"PasswordOper".*"value":"\*\*\*"}' "$folder/trace.jsonl" || {
    echo "the trace does not mark the configured password"
    exit 1
}
output=$("$program" --fresh-device --replay "$folder/trace.jsonl" --ignore DayKKM --ignore MonKKM \
    --ignore YearKKM --ignore HourKKM --ignore MinKKM)
echo "$output"
[[ "$output" == *" same, 0 different" ]]

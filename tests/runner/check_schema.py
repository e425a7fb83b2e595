#!/usr/bin/env python3
"""Validates scenarios against the JSON Schema that drvtest-run --schema prints,
with an outside validator: each file after --valid must pass, each after
--invalid must fail, and each typo of the file after --typos (a list of
{"step": ..., "names": KEY}) must give one error that names KEY. Exits 77 (a skip for ctest) when the validator is not
installed (Debian: python3-jsonschema)."""
import json
import subprocess
import sys

try:
    import jsonschema
except ImportError:
    print("python3-jsonschema is not installed: the schema is not checked")
    sys.exit(77)

program, *rest = sys.argv[1:]
schema = json.loads(subprocess.run([program, "--schema"], check=True, capture_output=True).stdout)
jsonschema.Draft202012Validator.check_schema(schema)
validator = jsonschema.Draft202012Validator(schema)



def key_of(error):
    """The key an error is about: the one it finds unknown, else the last
    step of the place it points to."""
    if error.validator == "additionalProperties":
        known = error.schema.get("properties", {})
        unknown = [key for key in error.instance if key not in known]
        return unknown[0] if len(unknown) == 1 else None
    return error.absolute_path[-1] if error.absolute_path else None


def check_typos(cases_file):
    with open(cases_file, encoding="utf-8") as file:
        cases = json.load(file)
    wrong = False
    for case in cases:
        shown = json.dumps(case["step"], ensure_ascii=False)
        errors = list(validator.iter_errors({"steps": [case["step"]]}))
        if len(errors) != 1 or key_of(errors[0]) != case["names"]:
            wrong = True
            print(f"{shown}: expected one error naming \"{case['names']}\", got {len(errors)}:")
            for error in errors[:6]:
                print("   ", error.message[:200])
        else:
            print(f"{shown}: {errors[0].message[:200]}")
    return wrong


failed = False
expect_valid = True
arguments = iter(rest)
for argument in arguments:
    if argument == "--typos":
        failed |= check_typos(next(arguments))
        continue
    if argument in ("--valid", "--invalid"):
        expect_valid = argument == "--valid"
        continue
    with open(argument, encoding="utf-8") as file:
        errors = list(validator.iter_errors(json.load(file)))
    if bool(errors) == expect_valid:
        failed = True
        print(f"{argument}: expected {'valid' if expect_valid else 'invalid'}, got {len(errors)} errors")
        for error in errors[:3]:
            print("   ", error.message[:200])
    else:
        print(f"{argument}: {'valid' if expect_valid else 'invalid'} as expected")
sys.exit(1 if failed else 0)

#!/usr/bin/env python3
"""Validates scenarios against the JSON Schema that drvtest-run --schema prints,
with an outside validator: each file after --valid must pass, each after
--invalid must fail. Exits 77 (a skip for ctest) when the validator is not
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

failed = False
expect_valid = True
for argument in rest:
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

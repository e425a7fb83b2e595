#!/usr/bin/env node
// The scenario schema under an outside validator's strictest reading: ajv
// (draft 2020-12, pinned in package-lock.json) compiles what
// `drvtest-run --schema` prints with strict: true (strict types, tuples and
// required, no unknown keyword), takes every scenario after --valid, and
// answers each typo of typo_cases.json with one error that names the
// misspelt key. ajv adds a line "must match "then"/"else" schema" for each
// if/then the instance went through; that line names no problem, so it is
// not counted.
//
//     node check_schema.js DRVTEST_RUN typo_cases.json [--valid SCENARIO...]
//
// Exits 77 (a skip for ctest) when ajv is not installed here: `npm ci` in
// this folder, or scripts/install-schema-validator.sh, installs it.
"use strict";
const { execFileSync } = require("child_process");
const fs = require("fs");
const path = require("path");

let Ajv2020;
try {
    Ajv2020 = require(path.join(__dirname, "node_modules", "ajv", "dist", "2020")).default;
} catch (error) {
    console.log(`ajv is not installed in ${__dirname}/node_modules (run "bash scripts/install-schema-validator.sh"): ` +
                "the schema is not checked in strict mode");
    process.exit(77);
}

const [program, casesFile, ...rest] = process.argv.slice(2);
const schema = JSON.parse(execFileSync(program, ["--schema"], { encoding: "utf8" }));
const ajv = new Ajv2020({ strict: true, allErrors: true });
let validate;
try {
    validate = ajv.compile(schema);
} catch (error) {
    console.log(`the schema does not compile in strict mode: ${error.message}`);
    process.exit(1);
}
console.log("the schema compiles in strict mode");

const wrappers = new Set(["if"]);
const problems = (instance) => (validate(instance) ? [] : validate.errors.filter((e) => !wrappers.has(e.keyword)));
const readable = (e) => `${e.instancePath || "/"} ${e.message} ${JSON.stringify(e.params)}`;
// The key an error is about: the one it names as unknown, else the last
// step of the place it points to.
const keyOf = (e) => e.params.additionalProperty ?? e.params.missingProperty ?? e.instancePath.split("/").pop();

let failed = false;
for (const typo of JSON.parse(fs.readFileSync(casesFile, "utf8"))) {
    const shown = JSON.stringify(typo.step);
    const errors = problems({ steps: [typo.step] });
    if (errors.length !== 1 || keyOf(errors[0]) !== typo.names) {
        failed = true;
        console.log(`${shown}: expected one error naming "${typo.names}", got ${errors.length}:`);
        for (const e of errors.slice(0, 6)) console.log(`    ${readable(e)}`);
    } else {
        console.log(`${shown}: ${readable(errors[0])}`);
    }
}
const valid = rest[0] === "--valid" ? rest.slice(1) : rest;
for (const file of valid) {
    const errors = problems(JSON.parse(fs.readFileSync(file, "utf8")));
    if (errors.length !== 0) {
        failed = true;
        console.log(`${file}: expected valid, got ${errors.length} errors:`);
        for (const e of errors.slice(0, 6)) console.log(`    ${readable(e)}`);
    } else {
        console.log(`${file}: valid`);
    }
}
process.exit(failed ? 1 : 0);

#!/usr/bin/env bash
# Installs the Debian packages the bench needs to build, run and test.
set -euo pipefail
# qt6-translations-l10n holds Qt's own Russian texts: without it the message
# boxes' buttons read "OK" and "Show Details..." instead of Russian.
packages=(
    build-essential cmake ninja-build pkg-config
    qt6-base-dev qt6-translations-l10n
    libgtest-dev libgmock-dev libbenchmark-dev nlohmann-json3-dev
    xvfb xauth fonts-dejavu-core fonts-liberation
    # xdotool, which plays real keys to the window under Xvfb in the tests.
    xdotool
    # xprop (x11-utils) and a window manager, openbox, for the check that the
    # component's settings page is transient for the main window.
    x11-utils openbox
    # python3 writes the manual pages from the programs' --help at build time.
    python3 python3-jsonschema
    # xmllint, which checks the runner's JUnit reports against the junit-10 constraints.
    libxml2-utils
)
# Node.js and npm, which run the outside validator (ajv) the scenario schema is
# checked with (scripts/install-schema-validator.sh). Any Node.js with npm will
# do: a machine whose Node.js brings its own npm keeps it.
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
    packages+=(nodejs npm)
fi
if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi
missing=()
for package in "${packages[@]}"; do
    dpkg -s "$package" >/dev/null 2>&1 || missing+=("$package")
done
[ "${#missing[@]}" -eq 0 ] && exit 0
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update
$sudo apt-get install -y --no-install-recommends "${missing[@]}"

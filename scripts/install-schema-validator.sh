#!/usr/bin/env bash
# Installs the outside validator the scenario schema is checked with in
# strict mode (ajv, pinned with its integrity hashes in
# tests/schema/package-lock.json) into tests/schema/node_modules, with
# `npm ci` only: never a version the lock file does not name. The installed
# folder is kept in ~/.cache/drvtest/ under the lock file's hash, so that a
# second run (CI on the same machine) needs no network.
set -euo pipefail
cd "$(dirname "$0")/../tests/schema"
key=$(sha256sum package-lock.json | cut -c1-16)
cache="${XDG_CACHE_HOME:-$HOME/.cache}/drvtest/schema-validator-$key"
if [ ! -f "$cache/.complete" ]; then
    # Installed here first, then copied whole into the cache under a name of
    # its own and moved into place: a run killed halfway leaves no cache
    # that looks complete.
    command -v npm >/dev/null || { echo "npm is not installed (scripts/install-deps.sh installs it)" >&2; exit 1; }
    rm -rf node_modules "$cache".partial.*
    npm ci --ignore-scripts --no-audit --no-fund
    mkdir -p "$(dirname "$cache")"
    partial=$(mktemp -d "$cache.partial.XXXXXX")
    cp -a node_modules "$partial/node_modules"
    touch "$partial/.complete"
    rm -rf "$cache"
    mv "$partial" "$cache"
    echo "schema validator installed and kept in $cache"
    exit 0
fi
rm -rf node_modules
cp -a "$cache/node_modules" node_modules
echo "schema validator taken from $cache"

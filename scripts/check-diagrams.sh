#!/usr/bin/env bash
# Checks that every Mermaid diagram in docs/*.md (and README.md) parses, with Mermaid's own
# parser under node. The npm packages go to the user's cache folder, never into the repository.
# Without node it says so and succeeds.  Usage: scripts/check-diagrams.sh
set -euo pipefail
cd "$(dirname "$0")/.."
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
    echo "check-diagrams: node or npm not found; diagrams not checked"
    exit 0
fi
modules="${XDG_CACHE_HOME:-$HOME/.cache}/velmora-tw-import/mermaid-check"
packages=(mermaid@12.4.1 jsdom@26.1.0)
stamp="$modules/.installed"
if [ ! -f "$stamp" ] || [ "$(cat "$stamp")" != "${packages[*]}" ]; then
    mkdir -p "$modules"
    [ -f "$modules/package.json" ] || echo '{"private": true}' >"$modules/package.json"
    if ! npm install --prefix "$modules" --no-audit --no-fund --silent "${packages[@]}"; then
        echo "check-diagrams: cannot install ${packages[*]}; diagrams not checked" >&2
        exit 0
    fi
    echo "${packages[*]}" >"$stamp"
fi
node scripts/check-diagrams.mjs "$modules" docs/*.md README.md

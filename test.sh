#!/usr/bin/env bash
# Builds everything and runs every test.  Usage: ./test.sh [--sanitize]
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh

# The compiler cache (used when installed) lives in the user's cache folder.
export CCACHE_DIR="${CCACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/ccache}"
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-5G}"

build_dir=build
cmake_args=(-G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo)
if [ "${1:-}" = "--sanitize" ]; then
    build_dir=build-sanitize
    cmake_args+=(-DVELMORA_SANITIZE=ON -DVELMORA_BUILD_BENCH=OFF)
fi

cmake -S . -B "$build_dir" "${cmake_args[@]}"
build_start=$(date +%s)
cmake --build "$build_dir"
echo "Build took $(( $(date +%s) - build_start )) s"
ctest --test-dir "$build_dir" --output-on-failure -j 2
# Every Mermaid diagram of the documentation parses (when node is installed).
scripts/check-diagrams.sh

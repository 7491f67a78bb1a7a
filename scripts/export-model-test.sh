#!/usr/bin/env bash
# The model-based export test for longer than ./test.sh runs it: random payroll companies and
# time clock sites from consecutive seeds, exported against the time clock simulator and
# checked against the model, until the time budget is spent.
# Usage: scripts/export-model-test.sh [seconds (default 600)] [first seed (default 1000)]
# A failing seed prints what it broke; VELMORA_EXPORT_MODEL_VERBOSE=1 with that seed and 0
# seconds shows its plan, the writes and the data. Keep it in kKeptSeeds once understood.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-600}
seed=${2:-1000}
case "$seconds$seed" in *[!0-9]*) echo "usage: $0 [seconds] [first seed]" >&2; exit 2 ;; esac

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
cmake --build build --target timeclock_export_model_test
VELMORA_SOURCE_DIR="$PWD" VELMORA_BUILD_DIR="$PWD/build" \
    VELMORA_EXPORT_MODEL_SECONDS="$seconds" VELMORA_EXPORT_MODEL_SEED="$seed" \
    build/timeclock_export_model_test --gtest_filter='*LongerRun*'

#!/usr/bin/env bash
# Builds the tool and runs the main job against the simulators.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build --target velmora-tw-import

echo "Task mode with an unknown task:"
set +e
./build/velmora-tw-import '{00000000-0000-0000-0000-000000000000}'
echo "exit code: $?"

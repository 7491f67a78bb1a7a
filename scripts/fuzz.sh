#!/usr/bin/env bash
# Builds the libFuzzer programs with clang and runs them, two at a time.
# Usage: scripts/fuzz.sh [seconds per target (default 600)] [target ...]
# Needs clang 14 and its runtime (libFuzzer, ASan, UBSan): installed here when missing.
# Findings land in build-fuzz/fuzz-findings/<target>/, logs in build-fuzz/fuzz-logs/.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(clang-14 libclang-rt-14-dev)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    sudo_cmd=()
    [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
    "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
    "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

seconds=${1:-600}
shift || true
all_targets=(fuzz_xmlrpc_response fuzz_employees fuzz_site_cards fuzz_plus_time_cards fuzz_rule_set
             fuzz_ini fuzz_redirection fuzz_status_file mail_smtp_reply_fuzz)
targets=("${@:-${all_targets[@]}}")
[ $# -eq 0 ] && targets=("${all_targets[@]}")

build=build-fuzz
CC=clang-14 CXX=clang++-14 cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE= \
    -DCMAKE_CXX_FLAGS="-O1 -g" -DVELMORA_FUZZ=ON -DVELMORA_BUILD_GUI=OFF -DVELMORA_BUILD_BENCH=OFF
cmake --build "$build" --target "${targets[@]}"

mkdir -p "$build/fuzz-logs"
run_one() {
    local target=$1
    local seeds=tests/fuzz/corpus/${target#fuzz_}
    [ "$target" = mail_smtp_reply_fuzz ] && seeds=tests/fuzz/corpus/smtp_reply
    local work="$build/fuzz-corpus/$target" findings="$build/fuzz-findings/$target"
    mkdir -p "$work" "$findings"
    local dict=()
    [ -f "tests/fuzz/xml.dict" ] && case "$target" in
        fuzz_xmlrpc_response|fuzz_employees|fuzz_site_cards|fuzz_plus_time_cards|fuzz_rule_set)
            dict=(-dict=tests/fuzz/xml.dict) ;;
    esac
    nice "$build/$target" "$work" "$seeds" "${dict[@]}" -max_total_time="$seconds" \
        -rss_limit_mb=2048 -timeout=10 -artifact_prefix="$findings/" \
        >"$build/fuzz-logs/$target.log" 2>&1 && echo "$target: clean" || echo "$target: FOUND (see $build/fuzz-logs/$target.log)"
}
# Two at a time: the machine is shared.
for ((i = 0; i < ${#targets[@]}; i += 2)); do
    run_one "${targets[i]}" &
    [ $((i + 1)) -lt ${#targets[@]} ] && run_one "${targets[i + 1]}" &
    wait
done

#!/usr/bin/env bash
# Builds the fuzz preset and runs every fuzz target for SECONDS_PER_TARGET seconds, all of
# them at once, each on a scratch copy of its committed corpus (so the seeds in the
# repository stay small) with its dictionary.
#
#   run-fuzzers.sh SECONDS_PER_TARGET [TARGET...]
#
# Exits non-zero when any target finds a crash, a leak, a timeout or an out-of-memory;
# what it found is left in build/fuzz/findings/<target>/ and its log beside it. Set
# QUORVEX_FUZZ_BUILD_DIR to build somewhere other than build/fuzz.
set -euo pipefail

if [ $# -lt 1 ] || ! [[ $1 =~ ^[0-9]+$ ]] || [ "$1" -eq 0 ]; then
    echo "usage: $0 SECONDS_PER_TARGET [TARGET...]" >&2
    exit 2
fi
seconds=$1
shift

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../../../.." && pwd)
build=${QUORVEX_FUZZ_BUILD_DIR:-$root/build/fuzz}

# The longest input worth trying per format: a hexadecimal field is at most 19 bytes, the
# text formats need room for a few lines, an ELF image for its header, a small program
# header table and some code.
max_len_of() {
    case $1 in
        hex_field) echo 64 ;;
        custom_check) echo 256 ;;
        records) echo 1024 ;;
        version) echo 512 ;;
        function_list) echo 2048 ;;
        *) echo 4096 ;;
    esac
}

if [ $# -gt 0 ]; then
    targets=("$@")
else
    targets=()
    for folder in "$here"/corpus/*/; do
        targets+=("$(basename "$folder")")
    done
fi

cmake --preset fuzz -B "$build" >/dev/null
cmake --build "$build" --target "${targets[@]/#/quorvex_fuzz_}"

bin=$build/base/tools/cli/Quorvex/fuzz
pids=()
for target in "${targets[@]}"; do
    findings=$build/findings/$target
    work=$build/work/$target
    rm -rf "$findings" "$work"
    mkdir -p "$findings" "$work"
    cp "$here/corpus/$target"/* "$work"/
    options=(-max_total_time="$seconds" -max_len="$(max_len_of "$target")"
             -rss_limit_mb=2048 -timeout=10 -print_final_stats=1
             -artifact_prefix="$findings/")
    if [ -f "$here/dict/$target.dict" ]; then
        options+=(-dict="$here/dict/$target.dict")
    fi
    "$bin/quorvex_fuzz_$target" "${options[@]}" "$work" >"$build/findings/$target.log" 2>&1 &
    pids+=($!)
done

failed=0
for index in "${!targets[@]}"; do
    target=${targets[$index]}
    status=0
    wait "${pids[$index]}" || status=$?
    findings=$build/findings/$target
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$findings.log" | tail -n 1)
    if [ "$status" -ne 0 ] || [ -n "$(ls -A "$findings")" ]; then
        echo "FAIL $target (exit $status, ${runs:-?} runs): see $findings.log and $findings/"
        tail -n 40 "$findings.log"
        failed=1
    else
        echo "ok   $target: ${runs:-?} runs in ${seconds}s"
    fi
done
exit $failed

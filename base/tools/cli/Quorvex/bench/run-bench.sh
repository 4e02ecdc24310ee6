#!/usr/bin/env bash
# Whole-process benchmarks of the tool on large generated workloads.
#
# Builds the release binaries (bench preset), writes the workloads once (reused while the
# folder holds a complete set), and prints for each workload the median wall time and peak
# memory of the generation run, with -sym and with -map, beside floors measured in the same
# run: the plain one-at-a-time loop over the same function bytes (quorvex_hash_floor, which
# reads the same ranges with one positioned read each) and a plain read of the input files.
# Then the same for -crc on a 1 GiB file.
#
# Usage: run-bench.sh [--folder DIR] [--runs N] [--no-build]
#   --folder DIR  where the workloads live (default build/bench/workload)
#   --runs N      timed runs per measurement, the median is reported (default 5)
#   --no-build    use the binaries already in build/bench
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../../../../.." && pwd)"
folder="$root/build/bench/workload"
runs=5
build=1
while [[ $# -gt 0 ]]; do
    case "$1" in
        --folder) folder="$2"; shift 2 ;;
        --runs) runs="$2"; shift 2 ;;
        --no-build) build=0; shift ;;
        *) echo "usage: $0 [--folder DIR] [--runs N] [--no-build]"; exit 2 ;;
    esac
done

if [[ ! -x /usr/bin/time ]]; then
    echo "== installing GNU time"
    apt-get update -qq && apt-get install -y -qq time >/dev/null
fi

if [[ $build -eq 1 ]]; then
    echo "== building (bench preset)"
    (cd "$root" && cmake --preset bench >/dev/null && cmake --build --preset bench >/dev/null)
fi
bin="$root/build/bench/base/tools/cli/Quorvex"
tool="$bin/quorvex"
floor="$bin/bench/quorvex_hash_floor"
generator="$bin/bench/quorvex_make_workload"

# The generator writes the same bytes every time; its marker says a set is complete.
marker="$folder/complete-v1"
if [[ ! -f "$marker" ]]; then
    echo "== writing workloads to $folder"
    mkdir -p "$folder"
    "$generator" "$folder"
    touch "$marker"
else
    echo "== reusing workloads in $folder"
fi

echo "== machine: $(nproc) CPUs, $(lscpu | sed -n 's/^Model name: *//p'), $(free -g | awk '/Mem:/{print $2}') GiB"
echo "== load before: $(cut -d' ' -f1-3 /proc/loadavg)"

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

# measure NAME COMMAND...: runs the command once to warm the page cache, then $runs times
# under /usr/bin/time -v; sets wall (median seconds) and peak (median KiB) and prints both.
measure() {
    local name="$1"
    shift
    "$@" >"$scratch/out" 2>&1 || { echo "$name failed:"; cat "$scratch/out"; exit 1; }
    local walls=() peaks=()
    for ((i = 0; i < runs; i++)); do
        local start end
        start=$(date +%s%N)
        /usr/bin/time -v -o "$scratch/time" "$@" >"$scratch/out" 2>&1
        end=$(date +%s%N)
        walls+=("$(awk -v ns=$((end - start)) 'BEGIN{printf "%.3f", ns / 1e9}')")
        peaks+=("$(awk -F': ' '/Maximum resident set size/{print $2}' "$scratch/time")")
    done
    wall=$(printf '%s\n' "${walls[@]}" | sort -n | awk '{a[NR]=$1} END{print a[int((NR+1)/2)]}')
    peak=$(printf '%s\n' "${peaks[@]}" | sort -n | awk '{a[NR]=$1} END{print a[int((NR+1)/2)]}')
    printf '  %-34s %8.3f s  %9.1f MiB   (runs: %s)\n' "$name" "$wall" "$(awk -v k="$peak" 'BEGIN{print k/1024}')" "${walls[*]}"
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN{printf "%.2f", a / b}'; }
mib() { awk -v b="$1" 'BEGIN{printf "%.1f", b / 1048576}'; }

for workload in large symbols; do
    dir="$folder/$workload"
    cd "$dir"
    bytes=$(stat -c %s game.elf)
    symBytes=$(stat -c %s game.sym)
    mapBytes=$(stat -c %s game.map)
    listBytes=$(stat -c %s functions.txt)
    functions=$(( $(stat -c %s ranges.bin) / 16 ))
    echo
    echo "== workload $workload: $(mib "$bytes") MiB executable, $(mib "$symBytes") MiB .sym," \
        "$(mib "$mapBytes") MiB map, $(mib "$listBytes") MiB list of $functions functions"
    common=(-elf game.elf -funcs functions.txt -version version.txt -sku 3)

    measure "hash floor (plain loop, same bytes)" "$floor" ranges game.elf ranges.bin
    floorWall=$wall
    echo "    $(cat "$scratch/out")"
    measure "read floor: cat .sym list version" cat game.sym functions.txt version.txt
    catSymWall=$wall
    measure "read floor: cat map list version" cat game.map functions.txt version.txt
    catMapWall=$wall
    measure "read floor: cat all inputs (-sym)" cat game.elf game.sym functions.txt version.txt
    catAllWall=$wall

    measure "generation run -sym" "$tool" "${common[@]}" -sym game.sym -out "$scratch/sym.txt"
    grep -q "^Generated CRCs for $functions functions.$" "$scratch/out" ||
        { echo "unexpected output:"; cat "$scratch/out"; exit 1; }
    symWall=$wall
    symPeak=$peak
    measure "generation run -map" "$tool" "${common[@]}" -map game.map -out "$scratch/map.txt"
    mapWall=$wall
    mapPeak=$peak
    cmp -s "$scratch/sym.txt" "$scratch/map.txt" ||
        { echo "the -sym and -map runs wrote different records"; exit 1; }

    symBudget=$(( (2 * (symBytes + listBytes)) / 1024 + 32 * 1024 ))
    mapBudget=$(( (2 * (mapBytes + listBytes)) / 1024 + 32 * 1024 ))
    target=""
    [[ $workload == large ]] && target=" (target <= 1.3)"
    echo "  -sym: $(ratio "$symWall" "$floorWall") x hash floor$target," \
        "$(ratio "$symWall" "$catSymWall") x cat of text inputs," \
        "$(ratio "$symWall" "$catAllWall") x cat of all inputs;" \
        "peak $(awk -v k="$symPeak" 'BEGIN{printf "%.1f", k/1024}') MiB of a" \
        "$(awk -v k="$symBudget" 'BEGIN{printf "%.1f", k/1024}') MiB budget (2 x (.sym + list) + 32 MiB)"
    echo "  -map: $(ratio "$mapWall" "$floorWall") x hash floor$target," \
        "$(ratio "$mapWall" "$catMapWall") x cat of text inputs;" \
        "peak $(awk -v k="$mapPeak" 'BEGIN{printf "%.1f", k/1024}') MiB of a" \
        "$(awk -v k="$mapBudget" 'BEGIN{printf "%.1f", k/1024}') MiB budget (2 x (map + list) + 32 MiB)"
    echo "  records of -sym and -map runs identical"
done

echo
echo "== -crc on a 1 GiB file"
cd "$folder/crc"
measure "hash floor (plain loop, 1 MiB reads)" "$floor" file big.bin
floorWall=$wall
floorHash=$(tail -1 "$scratch/out")
measure "read floor: cat" cat big.bin
catWall=$wall
measure "quorvex -crc" "$tool" -crc big.bin
crcHash=$(tail -1 "$scratch/out")
[[ "$crcHash" == "$floorHash" ]] || { echo "-crc printed $crcHash, the floor $floorHash"; exit 1; }
echo "  -crc: $(ratio "$wall" "$floorWall") x hash floor (target <= 1.1)," \
    "$(ratio "$wall" "$catWall") x cat; peak $(awk -v k="$peak" 'BEGIN{printf "%.1f", k/1024}') MiB" \
    "(target <= 16 MiB); hash $crcHash equals the floor's"

echo
echo "== load after: $(cut -d' ' -f1-3 /proc/loadavg)"

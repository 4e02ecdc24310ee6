#!/usr/bin/env bash
# Whole-process benchmarks of the tool on large generated workloads.
#
# Builds the release binaries (bench preset), writes the workloads once (reused while the
# folder holds a complete set), and prints for each workload the median wall time and peak
# memory of the generation run, with -sym and with -map, each run in turn with its floor
# (quorvex_hash_floor ranges: for each listed function in list order one positioned read
# of exactly its bytes into one reused buffer, then the plain one-at-a-time loop over them)
# and the median of the ratios of the pairs; beside them a plain read of the input files;
# and the verify run (-verify) of the -sym run's records, in turn with that generation run;
# and the run with three more SKUs (-alsoSku) in turn with the one-SKU run, its files
# compared with runs of each SKU alone.
# Then the symbols read from the executable: on the elfsymbols workload the generation run
# with -elfSymbols in turn with the same run with -sym (the same executable, list and
# -codeOnly; at least 11 pairs), and the records of both compared. Then the same for -crc
# on a 1 GiB file, in turn with the plain loop over the file mapped whole
# (quorvex_hash_floor mapped).
# The fewlisted workload (2,000,000 symbols, 2,000 functions) is measured as the others are,
# with its peak beside the one it must stay within; so is the large workload's. With
# --baseline, on both of them the generation runs (-sym and -map) of that other build of
# the tool (today's, built from another tree) in turn with this one's: the median of the
# pairs' ratios (this build over the baseline) and both peaks, and the records compared.
# Then the runs that stream records, on 10,000,000 records that the dummy run wrote with a
# seed: -decode in turn with the plain loop that maps the file and prints the same lines
# with printf (quorvex_stream_floor decode), the two outputs compared; and the seeded dummy
# run in turn with the plain write of its bytes (quorvex_stream_floor write: the file
# mapped, written in 256 KiB pieces, synced and renamed, as the tool commits a file), the
# two files compared, and the run without a seed beside them. Then, on the records
# workload (1,000,000 listed functions), the verify run of its 1,000,000 records without
# reports and with both (-junit, -json), each in turn with the generation run that wrote
# them, their peaks beside its peak; with --baseline, the same verify runs also in turn
# with the baseline's, whose reports must hold the same bytes.
#
# Usage: run-bench.sh [--folder DIR] [--runs N] [--no-build] [--only WORKLOAD] [--baseline TOOL]
#   --folder DIR     where the workloads live (default build/bench/workload)
#   --runs N         timed runs per measurement, the median is reported (default 5)
#   --no-build       use the binaries already in build/bench
#   --only WORKLOAD  measure one workload: large, symbols, typical, fewlisted, elfsymbols,
#                    crc, decode, dummy or records
#   --baseline TOOL  another build of quorvex to compare the generation and verify runs with
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../../../../.." && pwd)"
folder="$root/build/bench/workload"
runs=5
build=1
only=""
baseline=""
usage="usage: $0 [--folder DIR] [--runs N] [--no-build] [--only WORKLOAD] [--baseline TOOL]"
while [[ $# -gt 0 ]]; do
    case "$1" in
        --folder) folder="$2"; shift 2 ;;
        --runs) runs="$2"; shift 2 ;;
        --no-build) build=0; shift ;;
        --only) only="$2"; shift 2 ;;
        --baseline) baseline="$(cd "$(dirname "$2")" && pwd)/$(basename "$2")"; shift 2 ;;
        *) echo "$usage"; exit 2 ;;
    esac
done
case "$only" in
    "" | large | symbols | typical | fewlisted | elfsymbols | crc | decode | dummy | records) ;;
    *) echo "$usage"; exit 2 ;;
esac
# wanted WORKLOAD: whether WORKLOAD is measured in this call.
wanted() { [[ -z "$only" || "$only" == "$1" ]]; }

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
streamFloor="$bin/bench/quorvex_stream_floor"
generator="$bin/bench/quorvex_make_workload"

# The generator writes the same bytes every time; a marker says a set is complete: one for
# the default set, one for the elfsymbols workload.
marker="$folder/complete-v2"
if [[ "$only" == elfsymbols || "$only" == fewlisted || "$only" == decode ||
    "$only" == dummy || "$only" == records ]]; then
    :
elif [[ ! -f "$marker" ]]; then
    echo "== writing workloads to $folder"
    mkdir -p "$folder"
    "$generator" "$folder"
    touch "$marker"
else
    echo "== reusing workloads in $folder"
fi
fewMarker="$folder/complete-fewlisted-v1"
if ! wanted fewlisted; then
    :
elif [[ ! -f "$fewMarker" ]]; then
    echo "== writing the fewlisted workload to $folder"
    mkdir -p "$folder"
    "$generator" "$folder" fewlisted
    touch "$fewMarker"
else
    echo "== reusing the fewlisted workload in $folder"
fi
elfMarker="$folder/complete-elfsymbols-v1"
if ! wanted elfsymbols; then
    :
elif [[ ! -f "$elfMarker" ]]; then
    echo "== writing the elfsymbols workload to $folder"
    mkdir -p "$folder"
    "$generator" "$folder" elfsymbols
    touch "$elfMarker"
else
    echo "== reusing the elfsymbols workload in $folder"
fi

recordsMarker="$folder/complete-records-v1"
if ! wanted records; then
    :
elif [[ ! -f "$recordsMarker" ]]; then
    echo "== writing the records workload to $folder"
    mkdir -p "$folder"
    "$generator" "$folder" records
    touch "$recordsMarker"
else
    echo "== reusing the records workload in $folder"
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
    wall=$(median "${walls[@]}")
    peak=$(median "${peaks[@]}")
    printf '  %-34s %8.3f s  %9.1f MiB   (runs: %s)\n' "$name" "$wall" "$(awk -v k="$peak" 'BEGIN{print k/1024}')" "${walls[*]}"
}

# alternate NAME_A NAME_B: runs the commands in the arrays first and second once each to
# warm the page cache, then $runs times each in turn (A B A B ...) under /usr/bin/time -v;
# prints the median wall time and peak memory of each and the median of the ratios of
# wall times pair by pair, which holds when the machine's speed drifts during the runs.
# Sets wallA, peakA, wallB, peakB and pairRatio; the last outputs are in $scratch/outA and outB.
alternate() {
    local nameA="$1" nameB="$2"
    "${first[@]}" >"$scratch/outA" 2>&1 || { echo "$nameA failed:"; cat "$scratch/outA"; exit 1; }
    "${second[@]}" >"$scratch/outB" 2>&1 || { echo "$nameB failed:"; cat "$scratch/outB"; exit 1; }
    local wallsA=() wallsB=() peaksA=() peaksB=() ratios=()
    for ((i = 0; i < runs; i++)); do
        local start middle end
        start=$(date +%s%N)
        /usr/bin/time -v -o "$scratch/timeA" "${first[@]}" >"$scratch/outA" 2>&1
        middle=$(date +%s%N)
        /usr/bin/time -v -o "$scratch/timeB" "${second[@]}" >"$scratch/outB" 2>&1
        end=$(date +%s%N)
        wallsA+=("$(awk -v ns=$((middle - start)) 'BEGIN{printf "%.3f", ns / 1e9}')")
        wallsB+=("$(awk -v ns=$((end - middle)) 'BEGIN{printf "%.3f", ns / 1e9}')")
        ratios+=("$(awk -v a=$((middle - start)) -v b=$((end - middle)) 'BEGIN{printf "%.3f", a / b}')")
        peaksA+=("$(awk -F': ' '/Maximum resident set size/{print $2}' "$scratch/timeA")")
        peaksB+=("$(awk -F': ' '/Maximum resident set size/{print $2}' "$scratch/timeB")")
    done
    wallA=$(median "${wallsA[@]}")
    peakA=$(median "${peaksA[@]}")
    wallB=$(median "${wallsB[@]}")
    peakB=$(median "${peaksB[@]}")
    pairRatio=$(median "${ratios[@]}")
    printf '  %-34s %8.3f s  %9.1f MiB   (runs: %s)\n' "$nameA" "$wallA" \
        "$(awk -v k="$peakA" 'BEGIN{print k/1024}')" "${wallsA[*]}"
    printf '  %-34s %8.3f s  %9.1f MiB   (runs: %s)\n' "$nameB" "$wallB" \
        "$(awk -v k="$peakB" 'BEGIN{print k/1024}')" "${wallsB[*]}"
    printf '  %-34s %8.3f     (pairs: %s)\n' "ratio, median of pairs" "$pairRatio" "${ratios[*]}"
}

median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END{print a[int((NR+1)/2)]}'; }

ratio() { awk -v a="$1" -v b="$2" 'BEGIN{printf "%.2f", a / b}'; }
mib() { awk -v b="$1" 'BEGIN{printf "%.1f", b / 1048576}'; }

# The peak a workload's generation runs must stay within, in MiB: it grows with the list,
# not with the symbol file. None for the others.
peakTarget() {
    case "$1" in
        large) echo 48 ;;
        fewlisted) echo 16 ;;
        *) echo "" ;;
    esac
}

for workload in large symbols typical fewlisted; do
    wanted "$workload" || continue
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

    measure "read floor: cat .sym list version" cat game.sym functions.txt version.txt
    catSymWall=$wall
    measure "read floor: cat map list version" cat game.map functions.txt version.txt
    catMapWall=$wall
    measure "read floor: cat all inputs (-sym)" cat game.elf game.sym functions.txt version.txt
    catAllWall=$wall

    second=("$floor" ranges game.elf ranges.bin)
    first=("$tool" "${common[@]}" -sym game.sym -out "$scratch/sym.txt")
    alternate "generation run -sym" "hash floor (reads + plain loop)"
    echo "    floor: $(cat "$scratch/outB")"
    grep -q "^Generated CRCs for $functions functions.$" "$scratch/outA" ||
        { echo "unexpected output:"; cat "$scratch/outA"; exit 1; }
    symWall=$wallA
    symPeak=$peakA
    symRatio=$pairRatio
    first=("$tool" "${common[@]}" -map game.map -out "$scratch/map.txt")
    alternate "generation run -map" "hash floor (reads + plain loop)"
    mapWall=$wallA
    mapPeak=$peakA
    mapRatio=$pairRatio
    cmp -s "$scratch/sym.txt" "$scratch/map.txt" ||
        { echo "the -sym and -map runs wrote different records"; exit 1; }

    first=("$tool" "${common[@]}" -sym game.sym -verify "$scratch/sym.txt")
    second=("$tool" "${common[@]}" -sym game.sym -out "$scratch/again.txt")
    alternate "verify run -sym" "generation run -sym"
    grep -q "^Verified $functions records: $functions match, 0 differ.$" "$scratch/outA" ||
        { echo "unexpected output:"; cat "$scratch/outA"; exit 1; }
    verifyRatio=$pairRatio
    verifyPeak=$peakA
    againPeak=$peakB

    # Three more SKUs in the same pass (-alsoSku), in turn with the one-SKU run; the -out
    # file is the one-SKU run's, and each extra file what a run with its SKU alone writes.
    first=("$tool" "${common[@]}" -sym game.sym -out "$scratch/skus.txt"
        -alsoSku 4 "$scratch/sku4.txt" -alsoSku 5 "$scratch/sku5.txt" -alsoSku 6 "$scratch/sku6.txt")
    second=("$tool" "${common[@]}" -sym game.sym -out "$scratch/again.txt")
    alternate "generation run, -sku and 3 -alsoSku" "generation run -sym"
    skusRatio=$pairRatio
    skusPeak=$peakA
    onePeak=$peakB
    cmp -s "$scratch/skus.txt" "$scratch/sym.txt" ||
        { echo "the -out file of the -alsoSku run differs from the one-SKU run's"; exit 1; }
    for sku in 4 5 6; do
        "$tool" "${common[@]}" -sym game.sym -sku "$sku" -out "$scratch/alone.txt" >/dev/null
        cmp -s "$scratch/sku$sku.txt" "$scratch/alone.txt" ||
            { echo "the -alsoSku file of SKU $sku differs from a run with that SKU alone"; exit 1; }
    done

    symBudget=$(( (2 * (symBytes + listBytes)) / 1024 + 32 * 1024 ))
    mapBudget=$(( (2 * (mapBytes + listBytes)) / 1024 + 32 * 1024 ))
    target=""
    [[ $workload == large ]] && target=" (target <= 1.2)"
    echo "  -sym: $symRatio x hash floor$target," \
        "$(ratio "$symWall" "$catSymWall") x cat of text inputs," \
        "$(ratio "$symWall" "$catAllWall") x cat of all inputs;" \
        "peak $(awk -v k="$symPeak" 'BEGIN{printf "%.1f", k/1024}') MiB of a" \
        "$(awk -v k="$symBudget" 'BEGIN{printf "%.1f", k/1024}') MiB budget (2 x (.sym + list) + 32 MiB)"
    echo "  -map: $mapRatio x hash floor$target," \
        "$(ratio "$mapWall" "$catMapWall") x cat of text inputs;" \
        "peak $(awk -v k="$mapPeak" 'BEGIN{printf "%.1f", k/1024}') MiB of a" \
        "$(awk -v k="$mapBudget" 'BEGIN{printf "%.1f", k/1024}') MiB budget (2 x (map + list) + 32 MiB)"
    echo "  records of -sym and -map runs identical"
    limit=$(peakTarget "$workload")
    if [[ -n "$limit" ]]; then
        echo "  peaks: -sym $(awk -v k="$symPeak" 'BEGIN{printf "%.1f", k/1024}') MiB," \
            "-map $(awk -v k="$mapPeak" 'BEGIN{printf "%.1f", k/1024}') MiB (target <= $limit MiB)"
    fi
    if [[ -n "$baseline" && -n "$limit" ]]; then
        for source in sym map; do
            first=("$tool" "${common[@]}" "-$source" "game.$source" -out "$scratch/now.txt")
            second=("$baseline" "${common[@]}" "-$source" "game.$source" -out "$scratch/then.txt")
            alternate "generation run -$source" "baseline run -$source"
            cmp -s "$scratch/now.txt" "$scratch/then.txt" ||
                { echo "this build and the baseline wrote different records"; exit 1; }
            echo "  -$source: $pairRatio x baseline (target <= 1.05); peak" \
                "$(awk -v k="$peakA" 'BEGIN{printf "%.1f", k/1024}') MiB against the baseline's" \
                "$(awk -v k="$peakB" 'BEGIN{printf "%.1f", k/1024}') MiB; records identical"
        done
    fi
    target=""
    [[ $workload == large ]] && target=" (target <= 1.1)"
    echo "  -verify: $verifyRatio x generation run -sym$target;" \
        "peak $(awk -v k="$verifyPeak" 'BEGIN{printf "%.1f", k/1024}') MiB against" \
        "$(awk -v k="$againPeak" 'BEGIN{printf "%.1f", k/1024}') MiB (target: within 8 MiB)"
    target=""
    [[ $workload == large ]] && target=" (target <= 1.3)"
    echo "  -sku and 3 -alsoSku: $skusRatio x one-SKU run$target;" \
        "peak $(awk -v k="$skusPeak" 'BEGIN{printf "%.1f", k/1024}') MiB against" \
        "$(awk -v k="$onePeak" 'BEGIN{printf "%.1f", k/1024}') MiB; every file what its SKU alone writes"
done

if wanted elfsymbols; then
    cd "$folder/elfsymbols"
    bytes=$(stat -c %s game.elf)
    symBytes=$(stat -c %s game.sym)
    functions=$(( $(stat -c %s ranges.bin) / 16 ))
    echo
    echo "== workload elfsymbols: $(mib "$bytes") MiB executable with a symbol table," \
        "$(mib "$symBytes") MiB .sym of the same symbols, list of $functions functions by name"
    common=(-elf game.elf -funcs functions.txt -version version.txt -sku 3 -codeOnly)
    first=("$tool" "${common[@]}" -elfSymbols -out "$scratch/elfSymbols.txt")
    second=("$tool" "${common[@]}" -sym game.sym -out "$scratch/symFile.txt")
    givenRuns=$runs
    if ((runs < 11)); then
        runs=11
    fi
    alternate "generation run -elfSymbols" "generation run -sym"
    runs=$givenRuns
    for out in "$scratch/outA" "$scratch/outB"; do
        grep -q "^Generated CRCs for $functions functions.$" "$out" ||
            { echo "unexpected output:"; cat "$out"; exit 1; }
    done
    cmp -s "$scratch/elfSymbols.txt" "$scratch/symFile.txt" ||
        { echo "the -elfSymbols and -sym runs wrote different records"; exit 1; }
    echo "  -elfSymbols: $pairRatio x generation run -sym (target <= 1);" \
        "peak $(awk -v k="$peakA" 'BEGIN{printf "%.1f", k/1024}') MiB against" \
        "$(awk -v k="$peakB" 'BEGIN{printf "%.1f", k/1024}') MiB (target: no more)"
    echo "  records of -elfSymbols and -sym runs identical"
fi

if wanted decode || wanted dummy; then
    streamRecords=10000000
    streamDir="$folder/stream"
    streamMarker="$streamDir/complete-v1"
    dummyArgs=(-dummyCRCs 1 "$streamRecords" -seed 1)
    if [[ ! -f "$streamMarker" ]]; then
        echo "== writing $streamRecords records for the streaming runs to $streamDir"
        mkdir -p "$streamDir"
        "$tool" -out "$streamDir/records.txt" "${dummyArgs[@]}" >/dev/null
        touch "$streamMarker"
    fi
    cd "$streamDir"
    echo
    echo "== streaming runs on $streamRecords records ($(mib "$(stat -c %s records.txt)") MiB of text)"
fi

if wanted decode; then
    first=("$tool" -decode records.txt)
    second=("$streamFloor" decode records.txt)
    alternate "quorvex -decode" "decode floor (mapped, printf)"
    cmp -s "$scratch/outA" "$scratch/outB" ||
        { echo "-decode and its floor printed different lines"; exit 1; }
    echo "  -decode: $pairRatio x decode floor (target <= 1.2);" \
        "peak $(awk -v k="$peakA" 'BEGIN{printf "%.1f", k/1024}') MiB (target <= 8 MiB);" \
        "$(mib "$(stat -c %s "$scratch/outA")") MiB printed, the same as the floor's"
    rm -f "$scratch/outA" "$scratch/outB"
fi

if wanted dummy; then
    first=("$tool" -out "$scratch/dummy.txt" "${dummyArgs[@]}")
    second=("$streamFloor" write records.txt "$scratch/floor.txt")
    alternate "dummy run -seed" "write floor (write, sync, rename)"
    cmp -s "$scratch/dummy.txt" records.txt ||
        { echo "the dummy run wrote other records than before"; exit 1; }
    echo "  dummy run -seed: $pairRatio x write floor (target <= 2);" \
        "peak $(awk -v k="$peakA" 'BEGIN{printf "%.1f", k/1024}') MiB; its records as written before"
    floorWall=$wallB
    measure "dummy run without -seed" "$tool" -out "$scratch/dummy.txt" -dummyCRCs 1 "$streamRecords"
    echo "  dummy run without -seed: $(ratio "$wall" "$floorWall") x write floor" \
        "(the C library's generator, 12 draws a record)"
    rm -f "$scratch/dummy.txt" "$scratch/floor.txt"
fi

# kib KIB: KiB as MiB with one decimal.
kib() { awk -v k="$1" 'BEGIN{printf "%.1f", k/1024}'; }

# Without the moment of the run, which differs from run to run: the JUnit report's
# timestamp, hostname and time.
unmoment() { sed -E 's/ (timestamp|hostname|time)="[^"]*"//g' "$1"; }

if wanted records; then
    cd "$folder/records"
    functions=$(( $(stat -c %s ranges.bin) / 16 ))
    echo
    echo "== workload records: $(mib "$(stat -c %s game.elf)") MiB executable," \
        "$(mib "$(stat -c %s game.sym)") MiB .sym, list of $functions functions"
    common=(-elf game.elf -funcs functions.txt -version version.txt -sku 3 -sym game.sym)
    "$tool" "${common[@]}" -out "$scratch/records.txt" >"$scratch/out" ||
        { echo "generation run failed:"; cat "$scratch/out"; exit 1; }
    verified="^Verified $functions records: $functions match, 0 differ.$"
    reports=(-junit "$scratch/report.xml" -json "$scratch/report.json")
    second=("$tool" "${common[@]}" -out "$scratch/again.txt")
    first=("$tool" "${common[@]}" -verify "$scratch/records.txt")
    alternate "verify run, no report" "generation run"
    grep -q "$verified" "$scratch/outA" || { echo "unexpected output:"; cat "$scratch/outA"; exit 1; }
    plainRatio=$pairRatio
    plainPeak=$peakA
    generationPeak=$peakB
    first=("$tool" "${common[@]}" -verify "$scratch/records.txt" "${reports[@]}")
    alternate "verify run, -junit and -json" "generation run"
    grep -q "$verified" "$scratch/outA" || { echo "unexpected output:"; cat "$scratch/outA"; exit 1; }
    echo "  reports: $(mib "$(stat -c %s "$scratch/report.xml")") MiB JUnit," \
        "$(mib "$(stat -c %s "$scratch/report.json")") MiB JSON"
    echo "  -verify: $plainRatio x generation run without a report, $pairRatio x with both;" \
        "peaks $(kib "$plainPeak") and $(kib "$peakA") MiB against the generation run's" \
        "$(kib "$generationPeak") MiB: $(ratio "$plainPeak" "$generationPeak") x and" \
        "$(ratio "$peakA" "$generationPeak") x (target <= 1.1 with both)"
    if [[ -n "$baseline" ]]; then
        mv "$scratch/report.xml" "$scratch/this.xml"
        mv "$scratch/report.json" "$scratch/this.json"
        second=("$baseline" "${common[@]}" -verify "$scratch/records.txt" "${reports[@]}")
        alternate "verify run, both reports" "the same, baseline binary"
        cmp -s "$scratch/this.json" "$scratch/report.json" ||
            { echo "the JSON reports differ from the baseline's"; exit 1; }
        cmp -s <(unmoment "$scratch/this.xml") <(unmoment "$scratch/report.xml") ||
            { echo "the JUnit reports differ from the baseline's"; exit 1; }
        echo "  with both reports: $pairRatio x the baseline binary; peak $(kib "$peakA") MiB" \
            "against $(kib "$peakB") MiB; reports identical (JUnit but for its moment)"
        first=("$tool" "${common[@]}" -verify "$scratch/records.txt")
        second=("$baseline" "${common[@]}" -verify "$scratch/records.txt")
        alternate "verify run, no report" "the same, baseline binary"
        echo "  without a report: $pairRatio x the baseline binary; peak $(kib "$peakA") MiB" \
            "against $(kib "$peakB") MiB"
    fi
fi

if ! wanted crc; then
    echo
    echo "== load after: $(cut -d' ' -f1-3 /proc/loadavg)"
    exit 0
fi
echo
echo "== -crc on a 1 GiB file"
cd "$folder/crc"
measure "read floor: cat" cat big.bin
catWall=$wall
first=("$tool" -crc big.bin)
second=("$floor" mapped big.bin)
alternate "quorvex -crc" "hash floor (plain loop, mapped)"
crcHash=$(tail -1 "$scratch/outA")
floorHash=$(tail -1 "$scratch/outB")
[[ "$crcHash" == "$floorHash" ]] || { echo "-crc printed $crcHash, the floor $floorHash"; exit 1; }
echo "  -crc: $pairRatio x hash floor (target <= 1.05)," \
    "$(ratio "$wallA" "$catWall") x cat; peak $(awk -v k="$peakA" 'BEGIN{printf "%.1f", k/1024}') MiB" \
    "(target <= 16 MiB); hash $crcHash equals the floor's"
echo
echo "== load after: $(cut -d' ' -f1-3 /proc/loadavg)"

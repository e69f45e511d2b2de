#!/usr/bin/env bash
# Whole-process I/O workloads: our runtime against the practical limit
# (std::to_chars / std::from_chars through a 64 KiB buffer and plain
# write/read) and against C stdio. Builds in Release, checks that every
# baseline wrote exactly our bytes and read the same sums, and prints a table.
#
#   bench/run.sh [N] [RUNS]        N values per workload (default 2000000),
#                                  RUNS paired runs (default 5)
#   bench/run.sh --profile [N]     instruction profile of our runtime for each
#                                  workload under callgrind (default N 200000)
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
build="$here/build/bench-release"
bin="$build/bench/workloads"
work="$build/bench-data"

profile=0
if [ "${1:-}" = "--profile" ]; then
  profile=1
  shift
fi
n="${1:-$([ $profile = 1 ] && echo 200000 || echo 2000000)}"
runs="${2:-5}"

"$here/scripts/setup" >&2
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DRUNTIME_BUILD_TESTS=OFF >/dev/null
ninja -C "$build" -j2 ours_workloads limit_workloads stdio_workloads hello_ours hello_c bench_runner >&2
mkdir -p "$work"
cd "$work"

writes=(w1 w2 w3 w3b w4 w5)
reads=(r1 r2)
# The file each read workload takes, written by our runtime.
declare -A source=([r1]=w1 [r2]=w3)
declare -A title=(
  [w1]="W1 list WRITE, 1 Real4 per statement, file"
  [w2]="W2 list WRITE, 4 Real4 per statement, file"
  [w3]="W3 WRITE (ES15.7), 1 Real8 per statement, file"
  [w3b]="W3b WRITE (F12.4), 1 Real8 per statement, file"
  [w4]="W4 list WRITE, 1 Int4 per statement, file"
  [w5]="W5 list WRITE, 1 Real4 per statement, redirected stdout"
  [r1]="R1 list READ, 1 Real4 per statement, file"
  [r2]="R2 READ (F15.0), 1 Real8 per statement, file"
)

# ---- Profile --------------------------------------------------------------
# Instruction counts are steady where wall times on a shared machine are not:
# each workload runs once under callgrind for ours and for the limit, and
# once under strace to count the system calls that move the bytes.
if [ $profile = 1 ]; then
  command -v valgrind >/dev/null || "$here/scripts/setup" valgrind
  # args VARIANT WORKLOAD: the command line of one run.
  args() {
    local variant=$1 w=$2
    echo "$bin/${variant}_workloads $w $n"
    case $w in
      w5) ;;
      r*) echo "$work/profile.input.${source[$w]}" ;;
      *) echo "$work/profile.$variant.$w.out" ;;
    esac
  }
  # syscalls FILE: "N write, M read" from an strace summary.
  syscalls() {
    awk '$NF == "write" {w = $4} $NF == "read" {r = $4} END {printf "%d write, %d read", w, r}' "$1"
  }
  # The read workloads take files our runtime wrote (the limit's identical
  # bytes if it cannot).
  for w in w1 w3; do
    "$bin/ours_workloads" $w "$n" "$work/profile.input.$w" 2>/dev/null ||
      "$bin/limit_workloads" $w "$n" "$work/profile.input.$w"
  done
  for w in "${writes[@]}" "${reads[@]}"; do
    declare -A instructions=()
    for variant in ours limit; do
      out="$work/profile.$variant.$w"
      # shellcheck disable=SC2046
      if ! valgrind --tool=callgrind --callgrind-out-file="$out" $(args $variant $w) \
           >"$out.stdout" 2>"$out.log"; then
        echo "== ${title[$w]}: $variant failed (see $out.log)"
        continue 2
      fi
      instructions[$variant]=$(sed -n 's/^summary: *//p' "$out")
    done
    echo "== ${title[$w]}"
    awk -v o="${instructions[ours]}" -v l="${instructions[limit]}" -v n="$n" \
      'BEGIN {printf "instructions per item: ours %.0f, limit %.0f, ratio %.2f\n", o / n, l / n, o / l}'
    if command -v strace >/dev/null; then
      for variant in ours limit; do
        # shellcheck disable=SC2046
        # Standard output to a file, as in the timed runs: a device or a pipe
        # takes each record as it is written.
        strace -f -qq -c -e trace=read,write -o "$work/profile.$variant.$w.strace" $(args $variant $w) \
          >"$work/profile.$variant.$w.strace.stdout"
        echo "system calls, $variant: $(syscalls "$work/profile.$variant.$w.strace")"
      done
    fi
    echo "our runtime, functions by own instructions (per item, share of the run):"
    callgrind_annotate "$work/profile.ours.$w" 2>/dev/null |
      awk -v n="$n" '/PROGRAM TOTALS/ {totals = 1; next}
        totals && $1 ~ /^[0-9,]+$/ {
          count = $1; gsub(",", "", count); line = $0
          match(line, /\( *[0-9.]+%\)/); share = substr(line, RSTART + 1, RLENGTH - 2); gsub(" ", "", share)
          name = substr(line, RSTART + RLENGTH); sub(/^ +/, "", name); sub(/ \[[^]]*\]$/, "", name); sub(/^[^:]*:/, "", name)
          printf "  %6.0f  %6s  %s\n", count / n, share, name
          if (++shown == 12) totals = 0 }'
  done
  exit 0
fi

# ---- Timed runs -----------------------------------------------------------
results="$work/results.tsv"
: >"$results"
declare -A broken=()

# run VARIANT WORKLOAD ROUND: one timed run; its times go to the results.
run() {
  local variant=$1 w=$2 round=$3 program args=() stdout=/dev/null
  case $variant in
    hello_ours|hello_c) program="$bin/$variant"; stdout="$work/$variant.out" ;;
    *) program="$bin/${variant}_workloads"; args=("$w" "$n") ;;
  esac
  case $w in
    w5) stdout="$work/$variant.$w.out" ;;
    r*) args+=("$(input "$w")"); stdout="$work/$variant.$w.sum" ;;
    hello) ;;
    *) rm -f "$work/$variant.$w.out"; args+=("$work/$variant.$w.out") ;;
  esac
  local measured
  if measured=$("$bin/bench_runner" -o "$stdout" "$program" "${args[@]}"); then
    echo "$w	$variant	$round	$measured" >>"$results"
  else
    broken[$w.$variant]=failed
    # A partial file must not become the input of a read workload.
    [[ $w == w[1-4]* ]] && rm -f "$work/$variant.$w.out"
  fi
}

# same WORKLOAD: the baselines' bytes (or sums) must be ours.
same() {
  local w=$1 mine theirs variant
  local -a pairs
  case $w in
    hello) pairs=("hello_c $work/hello_ours.out $work/hello_c.out") ;;
    r*) pairs=("limit $work/ours.$w.sum $work/limit.$w.sum" "stdio $work/ours.$w.sum $work/stdio.$w.sum") ;;
    *) pairs=("limit $work/ours.$w.out $work/limit.$w.out" "stdio $work/ours.$w.out $work/stdio.$w.out") ;;
  esac
  for pair in "${pairs[@]}"; do
    read -r variant mine theirs <<<"$pair"
    [ -n "${broken[$w.$variant]:-}" ] && continue
    if ! cmp -s "$mine" "$theirs"; then
      echo "MISMATCH: $variant differs from ours on $w ($mine, $theirs)" >&2
      broken[$w.$variant]=mismatch
    fi
  done
}

# input WORKLOAD: the file a read workload takes: the one our runtime wrote,
# or the limit's identical bytes when ours could not write it.
input() {
  local w=$1
  if [ -f "$work/ours.${source[$w]}.out" ]; then
    echo "$work/ours.${source[$w]}.out"
  else
    echo "$work/limit.${source[$w]}.out"
  fi
}

for w in "${writes[@]}" "${reads[@]}"; do
  echo "running ${title[$w]} ..." >&2
  if [[ $w == r* ]] && [ ! -f "$(input "$w")" ]; then
    echo "  no input file; skipped" >&2
    broken[$w.ours]=failed
    continue
  fi
  for ((round = 1; round <= runs; round++)); do
    run ours "$w" $round
    if [ -n "${broken[$w.ours]:-}" ]; then
      echo "  our runtime failed on $w; skipped" >&2
      break
    fi
    run limit "$w" $round
    run stdio "$w" $round
    same "$w"
  done
done

echo "running start-up (hello) ..." >&2
for ((round = 1; round <= 10 * runs; round++)); do
  run hello_ours hello $round
  run hello_c hello $round
done
same hello

broken_list=""
for key in "${!broken[@]}"; do broken_list+="$key=${broken[$key]} "; done

python3 - "$results" "$n" "$runs" "$broken_list" <<'EOF'
import collections, statistics, sys

results, n, runs, broken = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4].split()
broken = dict(item.split("=", 1) for item in broken)
wall = collections.defaultdict(dict)  # (workload, variant) -> {round: ns}
cpu = collections.defaultdict(dict)
rss = collections.defaultdict(list)
for line in open(results):
    w, variant, rnd, wall_ns, kib, cpu_ns = line.split()
    wall[(w, variant)][int(rnd)] = int(wall_ns)
    cpu[(w, variant)][int(rnd)] = int(cpu_ns)
    rss[(w, variant)].append(int(kib))

def med(values):
    return statistics.median(values)

def measured(w, variant):
    return (w, variant) in wall and f"{w}.{variant}" not in broken

def ratios(times, w, a, b):
    pa, pb = times[(w, a)], times[(w, b)]
    return [pa[r] / pb[r] for r in sorted(pa) if r in pb]

def cells(w, variant):
    if broken.get(f"{w}.{variant}") == "mismatch":
        return ["MISMATCH", "-", "-"]
    if not measured(w, variant):
        return ["n/a", "-", "-"]
    m = med(wall[(w, variant)].values())
    return [f"{m / 1e6:.0f}", f"{m / n:.0f}", f"{med(rss[(w, variant)]):.0f}"]

def ratio_cell(times, w, a, b, spread=True):
    if not (measured(w, a) and measured(w, b)):
        return "-"
    rs = ratios(times, w, a, b)
    return f"{med(rs):.2f} ({min(rs):.2f}-{max(rs):.2f})" if spread else f"{med(rs):.2f}"

names = {"w1": "W1 list, 1 Real4/stmt -> file", "w2": "W2 list, 4 Real4/stmt -> file",
         "w3": "W3 (ES15.7) Real8 -> file", "w3b": "W3b (F12.4) Real8 -> file",
         "w4": "W4 list, 1 Int4/stmt -> file", "w5": "W5 list, 1 Real4/stmt -> stdout",
         "r1": "R1 list READ Real4 <- file", "r2": "R2 (F15.0) READ Real8 <- file"}
order = ["w1", "w2", "w3", "w3b", "w4", "w5", "r1", "r2"]

print(f"\nN = {n} values per workload, {runs} paired runs (ours, limit, stdio in each round).")
print("Wall time of the whole process (median), ns per item, peak resident memory (KiB);")
print("ratios are medians of the per-round ratios, with their min and max.\n")
header = ("| workload | ours ms | ns/item | peak KiB | limit ms | ns/item | peak KiB | stdio ms | ns/item | peak KiB "
          "| ours/limit wall | ours/limit CPU | stdio/limit wall |")
print(header)
print("|" + "---|" * (header.count("|") - 1))
for w in order:
    row = [names[w]] + cells(w, "ours") + cells(w, "limit") + cells(w, "stdio")
    row += [ratio_cell(wall, w, "ours", "limit"), ratio_cell(cpu, w, "ours", "limit"),
            ratio_cell(wall, w, "stdio", "limit", spread=False)]
    print("| " + " | ".join(row) + " |")

print("\nCPU time (user + system, median ms):\n")
print("| workload | ours | limit | stdio |")
print("|---|---|---|---|")
for w in order:
    row = [names[w]]
    for variant in ["ours", "limit", "stdio"]:
        row.append(f"{med(cpu[(w, variant)].values()) / 1e6:.0f}" if measured(w, variant) else "-")
    print("| " + " | ".join(row) + " |")

if measured("hello", "hello_ours") and measured("hello", "hello_c"):
    rs = ratios(wall, "hello", "hello_ours", "hello_c")
    print(f"\nStart-up: one list-directed line \"hello\" to a redirected standard output, {len(rs)} paired runs:\n")
    print("| program | wall us | CPU us | peak KiB |\n|---|---|---|---|")
    for label, variant in [("ours", "hello_ours"), ("C (fputs)", "hello_c")]:
        print(f"| {label} | {med(wall[('hello', variant)].values()) / 1e3:.0f} | "
              f"{med(cpu[('hello', variant)].values()) / 1e3:.0f} | {med(rss[('hello', variant)]):.0f} |")
    print(f"\nours/C wall {med(rs):.2f} ({min(rs):.2f}-{max(rs):.2f})")
else:
    print("\nStart-up: not measured")
if broken:
    print("\nNot measured or not identical: " + ", ".join(f"{k} ({v})" for k, v in sorted(broken.items())))
    sys.exit(1)
EOF

#!/usr/bin/env bash
# A gang of four against one download: the same 64 KiB image into simulated
# LPC1768s whose lines take the real time of 115200 baud, once on one port,
# then on four ports at once (one korvane-sim each, ports separated by
# commas). Prints both wall times and their ratio, measured in one run; the
# goal is a gang at most 1.15 times one download.
#
#   bash bench/gang_download.sh [build directory, default build/default]
#
# The simulators keep time without --spin: four busy-polling simulators
# would want more cores than the gang's own processes leave them.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build/default}
korvane=$build/korvane
sim=$build/sim/korvane-sim
for program in "$korvane" "$sim"; do
  if [[ ! -x $program ]]; then
    echo "$program not found: build first (cmake --preset default && cmake --build --preset default)" >&2
    exit 1
  fi
done

work=$(mktemp -d)
pids=()
trap 'kill "${pids[@]}" 2>/dev/null || true; rm -rf "$work"' EXIT
baud=115200
size=65536
LC_ALL=C awk -v size=$size 'BEGIN { srand(1); for (i = 0; i < size; i++) printf "%c", int(rand() * 255) }' \
  >"$work/image.bin"

# Starts one simulator per name given; leaves their devices in `devices`.
start_sims() {
  devices=()
  local name
  for name in "$@"; do
    "$sim" --part=LPC1768 --line-speed --once --time-limit=300 >"$work/$name.out" 2>"$work/$name.err" &
    pids+=($!)
  done
  for name in "$@"; do
    for _ in $(seq 200); do
      [[ -s $work/$name.out ]] && break
      sleep 0.05
    done
    devices+=("$(head -n 1 "$work/$name.out")")
  done
}

now() { date +%s.%N; }

start_sims single
start=$(now)
"$korvane" -bin "$work/image.bin" "${devices[0]}" "$baud" 12000 >"$work/single.log"
single=$(awk -v a="$start" -v b="$(now)" 'BEGIN { print b - a }')
wait "${pids[@]}"
pids=()

start_sims g1 g2 g3 g4
ports=$(IFS=,; echo "${devices[*]}")
start=$(now)
status=0
"$korvane" -bin "$work/image.bin" "$ports" "$baud" 12000 >"$work/gang.log" || status=$?
gang=$(awk -v a="$start" -v b="$(now)" 'BEGIN { print b - a }')
wait "${pids[@]}"
pids=()
if ((status != 0)); then
  echo "the gang ended with status $status:" >&2
  tail -n 8 "$work/gang.log" >&2
  exit 1
fi

awk -v single="$single" -v gang="$gang" -v size=$size -v baud=$baud 'BEGIN {
  printf "image                 %d bytes, LPC1768, %d baud\n", size, baud
  printf "one download          %.2f s\n", single
  printf "gang of four          %.2f s\n", gang
  printf "gang / one            %.3f (goal: at most 1.15)\n", gang / single
}'

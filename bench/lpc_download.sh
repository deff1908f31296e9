#!/usr/bin/env bash
# Programs a 256 KiB image into a simulated LPC1768 whose line takes the
# real time of 115200 baud (10 bit times per byte, both directions), and
# compares korvane's wall time with the time its own bytes need on the wire.
#
#   bash bench/lpc_download.sh [build directory, default build/default]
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
trap 'rm -rf "$work"' EXIT
baud=115200

# Code-like bytes, no sector left erased: every sector is written.
LC_ALL=C awk 'BEGIN { srand(1); for (i = 0; i < 262144; i++) printf "%c", int(rand() * 255) }' \
  >"$work/image.bin"

"$sim" --part=LPC1768 --line-speed --spin=50 --once >"$work/sim.out" 2>"$work/sim.err" &
sim_pid=$!
for _ in $(seq 100); do
  [[ -s $work/sim.out ]] && break
  sleep 0.05
done
device=$(head -n 1 "$work/sim.out")

start=$(date +%s.%N)
"$korvane" -bin "$work/image.bin" "$device" "$baud" 12000 >"$work/korvane.out"
end=$(date +%s.%N)
wait "$sim_pid"

# korvane-sim's summary: "<n> bytes received, <m> sent".
read -r received sent < <(sed -n 's/.* \([0-9]*\) bytes received, \([0-9]*\) sent.*/\1 \2/p' "$work/sim.err")
awk -v start="$start" -v end="$end" -v received="$received" -v sent="$sent" -v baud="$baud" 'BEGIN {
  wall = end - start
  host = received * 10 / baud
  both = (received + sent) * 10 / baud
  printf "image                 262144 bytes, LPC1768, %d baud\n", baud
  printf "wall time             %.2f s\n", wall
  printf "korvane sent          %d bytes: %.2f s on the wire\n", received, host
  printf "target sent           %d bytes: %.2f s on the wire\n", sent, sent * 10 / baud
  printf "wall / korvane wire   %.3f\n", wall / host
  printf "wall / both wires     %.3f\n", wall / both
}'

#!/usr/bin/env bash
# Reads 256 KiB back from a simulated LPC1768 whose line takes the real time
# of 115200 baud (10 bit times per byte, both directions), and compares
# korvane's wall time with the time the bytes need on the wire: mostly the
# target's UU lines, 4 characters per 3 bytes with a checksum line after
# every 20 lines.
#
#   bash bench/lpc_readback.sh [build directory, default build/default]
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
length=262144

# Code-like flash contents: the whole 512 KiB of the part.
LC_ALL=C awk 'BEGIN { srand(1); for (i = 0; i < 524288; i++) printf "%c", int(rand() * 255) }' \
  >"$work/flash.bin"

"$sim" --part=LPC1768 --flash-in="$work/flash.bin" --line-speed --spin=50 --once \
  >"$work/sim.out" 2>"$work/sim.err" &
sim_pid=$!
for _ in $(seq 100); do
  [[ -s $work/sim.out ]] && break
  sleep 0.05
done
device=$(head -n 1 "$work/sim.out")

start=$(date +%s.%N)
"$korvane" -readback=0x0,$length "$work/read.bin" "$device" "$baud" 12000 >"$work/korvane.out"
end=$(date +%s.%N)
wait "$sim_pid"

# The bytes the boot ROM lies over (the first 512) are not read.
if ! cmp -s -i 512 -n $((length - 512)) "$work/read.bin" "$work/flash.bin"; then
  echo "read-back file differs from the flash" >&2
  exit 1
fi

# korvane-sim's summary: "<n> bytes received, <m> sent".
read -r received sent < <(sed -n 's/.* \([0-9]*\) bytes received, \([0-9]*\) sent.*/\1 \2/p' "$work/sim.err")
awk -v start="$start" -v end="$end" -v received="$received" -v sent="$sent" -v baud="$baud" \
    -v read_length="$length" 'BEGIN {
  wall = end - start
  target = sent * 10 / baud
  both = (received + sent) * 10 / baud
  printf "read back             %d bytes, LPC1768, %d baud\n", read_length, baud
  printf "wall time             %.2f s (%.0f bytes/s)\n", wall, read_length / wall
  printf "target sent           %d bytes: %.2f s on the wire\n", sent, target
  printf "korvane sent          %d bytes: %.2f s on the wire\n", received, received * 10 / baud
  printf "wall / target wire    %.3f\n", wall / target
  printf "wall / both wires     %.3f\n", wall / both
}'

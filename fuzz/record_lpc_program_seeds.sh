#!/usr/bin/env bash
# Records the seeds of the lpc_program fuzz target: real downloads by the
# built korvane (preset ci) into korvane-sim, traced with strace, keep the
# boot ROM's answers after identification as the fuzz target's script (each
# read() of the port one chunk). The images are the fuzz target's own
# (lpc_program_fuzz.cpp, LoadImage), so the recorded echoes match.
set -euo pipefail
cd "$(dirname "$0")/.."
sim=build/ci/sim/korvane-sim
korvane=build/ci/korvane
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 - "$work" <<'PY'
import sys
work = sys.argv[1]
def pattern(n): return bytes(((i * 13 + (i >> 8)) & 0xFF) for i in range(n))
open(f"{work}/1k.bin", "wb").write(pattern(1024))
open(f"{work}/6k.bin", "wb").write(pattern(6 * 1024))
lines = [":020000041A00E0"]
data = pattern(1024)
for at in range(0, len(data), 16):
    record = bytes([16, at >> 8, at & 0xFF, 0]) + data[at:at + 16]
    lines.append(":" + record.hex().upper() + "%02X" % (-sum(record) & 0xFF))
open(f"{work}/1k_bank_a.hex", "w").write("\n".join(lines + [":00000001FF"]) + "\n")
PY

# record NAME FLAGS PART korvane-arguments-before-the-port...
record() {
  local name=$1 flags=$2 part=$3
  shift 3
  exec 3< <("$sim" --part="$part" --once --time-limit=20 2>/dev/null)
  local device
  read -r device <&3
  strace -xx -s 65536 -e trace=read,openat -o "$work/$name.trace" \
    "$korvane" "$@" "$device" 115200 12000 >/dev/null || true
  exec 3<&-
  python3 - "$work/$name.trace" "$flags" "fuzz/corpus/lpc_program/$name" <<'PY'
import pathlib, re, sys
trace, flags, out_path = sys.argv[1], int(sys.argv[2], 0), pathlib.Path(sys.argv[3])
text = open(trace).read()
unhex = lambda s: bytes.fromhex(s.replace("\\x", ""))
port = next(m.group(2) for m in re.finditer(r'openat\(AT_FDCWD, "([^"]*)".*\) = (\d+)', text)
            if unhex(m.group(1)).startswith(b"/dev/pts"))
reads = [unhex(m.group(1)) for m in re.finditer(r"read\(" + port + r', "([^"]*)"', text)]
first = next(i for i, r in enumerate(reads) if r.startswith(b"J\r\n")) + 1
if flags & 0x07 >= 6:
    # Streamed writes: the script starts behind the answer to the echo-off
    # command, which the fuzz target does not send.
    first = next(i for i, r in enumerate(reads) if r.startswith(b"A 0\r\n")) + 1
script = bytearray([flags])
for chunk in reads[first:]:
    for at in range(0, len(chunk), 0xFD):
        piece = chunk[at:at + 0xFD]
        script += bytes([len(piece)]) + piece
out_path.parent.mkdir(parents=True, exist_ok=True)
out_path.write_bytes(script)
PY
  echo "recorded $name"
}

record lpc1768_1k 0x00 LPC1768 -bin "$work/1k.bin"
record lpc1768_verify_wipe 0x18 LPC1768 -Verify -wipe -bin "$work/1k.bin"
record lpc1768_6k_nostart 0x60 LPC1768 -donotstart -bin "$work/6k.bin"
record lpc2148_verify 0x0b LPC2148 -Verify -bin "$work/1k.bin"
record lpc4357_1k 0x05 LPC4357 "$work/1k_bank_a.hex"
record lpc1857_verify 0x0c LPC1857 -Verify "$work/1k_bank_a.hex"
record lpc1768_stream_6k 0x46 LPC1768 -stream -bin "$work/6k.bin"
record lpc1857_stream_verify 0x0f LPC1857 -stream -Verify "$work/1k_bank_a.hex"

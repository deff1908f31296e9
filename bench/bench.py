#!/usr/bin/env python3
"""korvane benchmarks against korvane-sim and srec_cat.

Run through `bash bench/run`, which builds the default preset first. Every
case measures korvane and its yardstick side by side in the same run and
prints the ratio; bench/README.md explains each figure.
"""

import argparse
import binascii
import os
import random
import re
import select
import shutil
import statistics
import subprocess
import tempfile
import termios
import threading
import time
import tty
from dataclasses import dataclass, field

# Bits per byte on the wire: start bit, eight data bits, stop bit (8N1).
BITS_PER_BYTE = 10
# A process that outlives this is killed and the case is reported failed.
PROCESS_LIMIT_S = 900
# How early the simulator wakes before a byte is due on a paced line.
SPIN_US = 50
TERMIOS_SPEED = {115200: termios.B115200, 230400: termios.B230400, 460800: termios.B460800,
                 921600: termios.B921600}
GNU_TIME = "/usr/bin/time"


# --------------------------------------------------------------------------
# Processes
# --------------------------------------------------------------------------

@dataclass
class Measured:
    status: int
    wall: float  # seconds
    user: float  # seconds of CPU in user mode
    system: float  # seconds of CPU in the kernel
    max_rss_kib: int
    output: str = ""

    @property
    def cpu(self):
        return self.user + self.system


def run_measured(argv, cwd=None, limit=PROCESS_LIMIT_S):
    """Runs argv to its end: its exit status, wall time, CPU time and peak
    resident memory, and what it printed.

    The peak comes from GNU time, which starts the program from its own small
    process: a child forked from this interpreter would carry the
    interpreter's pages in its high-water mark across the exec. The CPU
    times include GNU time's own (about a millisecond)."""
    out = tempfile.TemporaryFile()
    with tempfile.NamedTemporaryFile("r") as report:
        start = time.perf_counter()
        proc = subprocess.Popen([GNU_TIME, "-f", "%M", "-o", report.name, "--"] + argv,
                                cwd=cwd, stdin=subprocess.DEVNULL, stdout=out,
                                stderr=subprocess.STDOUT)
        timer = threading.Timer(limit, proc.kill)
        timer.start()
        try:
            # Microsecond CPU times, the program's included (GNU time waited
            # for it); GNU time prints them to 10 ms only.
            _, wait_status, usage = os.wait4(proc.pid, 0)
        finally:
            timer.cancel()
        wall = time.perf_counter() - start
        proc.returncode = os.waitstatus_to_exitcode(wait_status)
        fields = report.read().split()
    # GNU time reports a failed program's status on a line of its own first.
    max_rss = int(fields[-1])
    out.seek(0)
    text = out.read().decode("latin-1")
    return Measured(proc.returncode, wall, usage.ru_utime, usage.ru_stime, max_rss, text)


class Simulator:
    """One korvane-sim session (--once) on a fresh pseudo-terminal."""

    def __init__(self, binary, workdir, name, args):
        self.transcript_path = os.path.join(workdir, name + ".transcript")
        self.log_path = os.path.join(workdir, name + ".sim.log")
        self.log = open(self.log_path, "w")
        self.proc = subprocess.Popen(
            [binary, "--once", "--time-limit=%d" % PROCESS_LIMIT_S,
             "--transcript=" + self.transcript_path] + list(args),
            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=self.log)
        self.device = self.proc.stdout.readline().decode().strip()
        if not self.device:
            self.proc.kill()
            self.proc.wait()
            self.log.close()
            raise RuntimeError("korvane-sim did not start: " + open(self.log_path).read())

    def finish(self):
        """Waits for the session's end; returns (bytes from host, bytes to host)."""
        try:
            self.proc.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        self.proc.stdout.close()
        self.log.close()
        match = re.search(r"(\d+) bytes received, (\d+) sent", open(self.log_path).read())
        if not match:
            raise RuntimeError("no session summary from korvane-sim in " + self.log_path)
        return int(match.group(1)), int(match.group(2))

    def transcript(self):
        with open(self.transcript_path) as file:
            return [line.rstrip("\n") for line in file]


def exchanges_of(transcript):
    """How many times the host waited for an answer, from a transcript."""
    count = 0
    for line in transcript:
        if line == "sync answered" or line.startswith(("confirm ", "crystal ", "cmd ", "packet ")):
            count += 1
        elif line.startswith("data "):
            fields = dict(f.split("=") for f in line.split()[3:] if "=" in f)
            count += int(fields.get("lines", 0)) + int(fields.get("checksums", 0))
    return count


def wire_seconds(byte_count, baud):
    return byte_count * BITS_PER_BYTE / baud


def lockstep_floor(transcript, sent, received, baud, latency_s, echoing):
    """The least time any client that waits for each answer before going on
    needs on this line. An LPC boot ROM echoes every character of a line as
    it arrives (all but the sync '?'), so the echo shares the wire's time with
    the line and costs one byte time more; the rest of the answers follow on
    their own. ADuC70xx echoes nothing."""
    exchanges = exchanges_of(transcript)
    floor = exchanges * latency_s
    if baud is None:
        return floor
    echoed = 0
    echoed_lines = 0
    if echoing:
        sync_bytes = sum(1 for line in transcript if line.startswith("sync "))
        echoed = sent - sync_bytes
        echoed_lines = exchanges - sum(1 for line in transcript if line == "sync answered")
    return floor + wire_seconds(sent + received - echoed + echoed_lines, baud)


# --------------------------------------------------------------------------
# Reference clients: the least a lock-step client can do on this machine
# --------------------------------------------------------------------------

class RawLine:
    """The host side of the simulated line, raw 8N1, for the reference clients."""

    def __init__(self, device, baud, xon_xoff=False):
        self.fd = os.open(device, os.O_RDWR | os.O_NOCTTY)
        tty.setraw(self.fd)
        attributes = termios.tcgetattr(self.fd)
        attributes[4] = attributes[5] = TERMIOS_SPEED[baud]
        if xon_xoff:
            # The ROM's XOFF/XON pause the output, as korvane has it while streaming.
            attributes[0] |= termios.IXON
            attributes[6][termios.VSTART] = b"\x11"
            attributes[6][termios.VSTOP] = b"\x13"
        termios.tcsetattr(self.fd, termios.TCSANOW, attributes)
        self.pending = b""

    def close(self):
        os.close(self.fd)

    def send(self, data):
        view = memoryview(data)
        while view:
            view = view[os.write(self.fd, view):]

    def _more(self, limit):
        ready, _, _ = select.select([self.fd], [], [], 5.0)
        if not ready:
            raise RuntimeError("reference client: no answer within 5 s")
        self.pending += os.read(self.fd, limit)

    def read_bytes(self, count):
        while len(self.pending) < count:
            self._more(count - len(self.pending))
        data, self.pending = self.pending[:count], self.pending[count:]
        return data

    def read_lines(self, count):
        """Everything up to and including the count-th CR LF."""
        end = 0
        for _ in range(count):
            while True:
                at = self.pending.find(b"\r\n", end)
                if at >= 0:
                    end = at + 2
                    break
                self._more(4096)
        data, self.pending = self.pending[:end], self.pending[end:]
        return data


def uu_line(data):
    # The boot ROM's alphabet sends 0 as the grave accent.
    return binascii.b2a_uu(data, backtick=True).rstrip(b"\n") + b"\r\n"


# Lines the LPC boot ROM answers after the result code of these commands.
EXTRA_ANSWER_LINES = {"K": 2, "J": 1, "N": 4}


def commands_and_writes(transcript):
    """The commands of korvane's run, and for each write command the flash
    address its data is for: the next copy's."""
    commands = [line.split(" ", 2)[2] for line in transcript if line.startswith("cmd ")]
    copy_addresses = []
    for index, command in enumerate(commands):
        if command.startswith("W "):
            later = [c for c in commands[index:] if c.startswith("C ")]
            copy_addresses.append(int(later[0].split()[1]) if later else 0)
    return commands, copy_addresses


def synchronise(line, crystal):
    line.send(b"?")
    line.read_lines(1)
    line.send(b"Synchronized\r\n")
    line.read_lines(2)
    line.send(b"%d\r\n" % crystal)
    line.read_lines(2)


def replay_nxp(device, baud, crystal, image, transcript):
    """Sends the commands korvane sent (from its run's transcript) in the same
    lock-step manner: every line waits for its echo, every checksum for OK."""
    commands, copy_addresses = commands_and_writes(transcript)
    line = RawLine(device, baud)
    try:
        synchronise(line, crystal)
        writes = iter(copy_addresses)
        for command in commands:
            line.send(command.encode() + b"\r\n")
            line.read_lines(2 + EXTRA_ANSWER_LINES.get(command.split()[0], 0))
            if command.startswith("W "):
                count = int(command.split()[2])
                offset = next(writes)
                data = image[offset:offset + count]
                data += b"\xff" * (count - len(data))
                for block in range(0, count, 900):
                    chunk = data[block:block + 900]
                    for at in range(0, len(chunk), 45):
                        line.send(uu_line(chunk[at:at + 45]))
                        line.read_lines(1)
                    line.send(b"%d\r\n" % sum(chunk))
                    if not line.read_lines(2).endswith(b"OK\r\n"):
                        raise RuntimeError("reference client: block checksum refused")
    finally:
        line.close()


def replay_nxp_stream(device, baud, crystal, image, transcript):
    """Sends the commands of korvane's -stream run (from its transcript) the
    way a streaming client does: echo off after "A 0", each write's groups of
    20 lines and their checksum lines back to back, then their OKs."""
    commands, copy_addresses = commands_and_writes(transcript)
    line = RawLine(device, baud, xon_xoff=True)
    try:
        synchronise(line, crystal)
        echo = 1
        writes = iter(copy_addresses)
        for command in commands:
            line.send(command.encode() + b"\r\n")
            line.read_lines(echo + 1 + EXTRA_ANSWER_LINES.get(command.split()[0], 0))
            if command == "A 0":
                echo = 0
            if command.startswith("W "):
                count = int(command.split()[2])
                offset = next(writes)
                data = image[offset:offset + count]
                data += b"\xff" * (count - len(data))
                groups = []
                for block in range(0, count, 900):
                    chunk = data[block:block + 900]
                    groups.append(b"".join(uu_line(chunk[at:at + 45])
                                           for at in range(0, len(chunk), 45))
                                  + b"%d\r\n" % sum(chunk))
                line.send(b"".join(groups))
                if line.read_lines(len(groups)) != b"OK\r\n" * len(groups):
                    raise RuntimeError("reference client: streamed block refused")
    finally:
        line.close()


def aduc_packet(command, address, data):
    body = bytes([5 + len(data), command]) + address.to_bytes(4, "big") + data
    return b"\x07\x0e" + body + bytes([(-sum(body)) & 0xFF])


def replay_aduc(device, baud, image):
    line = RawLine(device, baud)
    try:
        line.send(b"\x08")
        line.read_bytes(24)
        packets = [aduc_packet(0x45, 0, b"\x00")]
        packets += [aduc_packet(0x57, at, image[at:at + 250]) for at in range(0, len(image), 250)]
        for packet in packets:
            line.send(packet)
            if line.read_bytes(1) != b"\x06":
                raise RuntimeError("reference client: packet refused")
    finally:
        line.close()


def run_reference(function, *args):
    start = time.perf_counter()
    cpu_start = time.process_time()
    function(*args)
    return time.perf_counter() - start, time.process_time() - cpu_start


# --------------------------------------------------------------------------
# Images
# --------------------------------------------------------------------------

def random_image(size, seed):
    """Random bytes: no 0xFF-only sector for korvane to skip."""
    return random.Random(seed).randbytes(size)


def hex_record(address, record_type, data):
    body = bytes([len(data), address >> 8, address & 0xFF, record_type]) + data
    return ":%s%02X\r\n" % (body.hex().upper(), (-sum(body)) & 0xFF)


def write_hex(path, data, base, start):
    """data at address base, 16-byte records, one 04 record per 64 KiB, and
    the entry address start (05 record)."""
    with open(path, "w", newline="") as file:
        for at in range(0, len(data), 16):
            address = base + at
            if at == 0 or address % 0x10000 == 0:
                file.write(hex_record(0, 4, (address >> 16).to_bytes(2, "big")))
            file.write(hex_record(address & 0xFFFF, 0, data[at:at + 16]))
        file.write(hex_record(0, 5, start.to_bytes(4, "big")))
        file.write(":00000001FF\r\n")


def write_big_hex(path, size, seed):
    """One region from address 0, an 04 record every 64 KiB, 32-byte records."""
    rng = random.Random(seed)
    with open(path, "w", newline="") as file:
        for segment in range(size // 0x10000):
            file.write(hex_record(0, 4, segment.to_bytes(2, "big")))
            blob = rng.randbytes(0x10000)
            file.write("".join(hex_record(at, 0, blob[at:at + 32]) for at in range(0, 0x10000, 32)))
        file.write(":00000001FF\r\n")


# --------------------------------------------------------------------------
# Cases
# --------------------------------------------------------------------------

@dataclass
class Row:
    cells: list
    ok: bool = True


@dataclass
class Section:
    title: str
    header: list
    rows: list = field(default_factory=list)
    notes: list = field(default_factory=list)


def fmt(value, digits=3):
    return "%.*f" % (digits, value)


def check_korvane(result, what):
    if result.status != 0:
        raise RuntimeError("%s: korvane ended with status %d:\n%s"
                           % (what, result.status, result.output[-2000:]))


def bench_download(args, work, family):
    """NXP (LPC1768) or ADuC7026 downloads over the emulated line, and once
    per image over an unpaced line (None for the baud rate's pacing)."""
    nxp = family == "nxp"
    if nxp:
        title = "NXP download onto a simulated LPC1768 (UU-encoded lines, each echoed)"
        sizes = args.nxp_sizes
        cases = [(size, baud, latency) for size in sizes for baud in args.bauds
                 for latency in args.latencies]
    else:
        title = "ADuC70xx download onto a simulated ADuC7026 (binary packets)"
        sizes = [62]
        cases = [(62, 115200, latency) for latency in args.latencies]
    cases += [(size, None, 0) for size in sizes]
    section = Section(title, [
        "image", "baud", "latency", "sent B", "recv B", "exchanges", "wall s",
        "**wall / wire(sent)**", "wall / wire(sent+recv)", "wall / floor",
        "ms per exchange over floor", "reference: wall / floor",
        "reference: ms per exchange over floor", "**korvane / reference**", "korvane CPU %"])
    for size_kib, baud, latency in cases:
        paced = baud is not None
        # An unpaced line still takes a rate; it only costs no time.
        line_baud = baud if paced else 115200
        image = random_image(size_kib * 1024, seed=size_kib)
        image_path = os.path.join(work, "%s-%dk.bin" % (family, size_kib))
        with open(image_path, "wb") as file:
            file.write(image)
        # Spinning: the simulated wire keeps its time to the microsecond
        # rather than to the simulator's wake-ups.
        sim_args = (["--line-speed", "--spin=%d" % SPIN_US] if paced else []) + (
            ["--latency=%d" % latency] if latency else [])
        sim_args += [] if nxp else ["--aduc"]
        name = "%s-%dk-%s-%dms" % (family, size_kib, baud if paced else "unpaced", latency)
        print("  %s ..." % name, flush=True)

        sim = Simulator(args.sim, work, name, sim_args)
        korvane = [args.korvane] + ([] if nxp else ["-ADARM"]) + [
            "-bin", image_path, sim.device, str(line_baud), "12000"]
        result = run_measured(korvane)
        sent, received = sim.finish()
        check_korvane(result, name)
        transcript = sim.transcript()
        exchanges = exchanges_of(transcript)
        latency_s = latency / 1000.0
        floor = lockstep_floor(transcript, sent, received, baud if paced else None, latency_s, nxp)

        reference_cells = ["-", "-", "-"]
        if args.reference:
            ref_sim = Simulator(args.sim, work, name + "-reference", sim_args)
            if nxp:
                ref_wall, _ = run_reference(replay_nxp, ref_sim.device, line_baud, 12000, image,
                                            transcript)
            else:
                ref_wall, _ = run_reference(replay_aduc, ref_sim.device, line_baud, image)
            ref_sent, ref_received = ref_sim.finish()
            ref_transcript = ref_sim.transcript()
            ref_exchanges = exchanges_of(ref_transcript)
            ref_floor = lockstep_floor(ref_transcript, ref_sent, ref_received,
                                       baud if paced else None, latency_s, nxp)
            reference_cells = [
                fmt(ref_wall / ref_floor) if paced else "-",
                fmt(1000.0 * (ref_wall - ref_floor) / ref_exchanges, 2),
                "**%s**" % fmt((result.wall / floor) / (ref_wall / ref_floor)) if paced else
                fmt(result.wall / ref_wall)]

        if paced:
            ratios = ["**%s**" % fmt(result.wall / wire_seconds(sent, baud)),
                      fmt(result.wall / wire_seconds(sent + received, baud)),
                      fmt(result.wall / floor)]
        else:
            ratios = ["-", "-", "-"]
        section.rows.append(Row([
            "%d KiB" % size_kib, str(baud) if paced else "unpaced", "%d ms" % latency, str(sent),
            str(received), str(exchanges), fmt(result.wall, 2)] + ratios +
            [fmt(1000.0 * (result.wall - floor) / exchanges, 2)] + reference_cells +
            [fmt(100.0 * result.cpu / result.wall, 1)]))
    return section


def timed_out_port_waits(strace_log):
    """Waits for the serial port (any descriptor but the console's 0) that
    ended without data, from an strace log of poll-type calls."""
    count = 0
    with open(strace_log) as file:
        for line in file:
            if "= 0 (Timeout)" in line and re.search(r"\{fd=([1-9]\d*),", line):
                count += 1
    return count


def bench_flow(args, work):
    """The receive layer's 0.5 s wait ends only a silent exchange: a normal
    run must never sit in it. Counted with strace on small downloads."""
    section = Section("Waits for the port that ran out without an answer, in normal runs",
                      ["run", "wall s", "**timed-out port waits**", "exit status"])
    strace = shutil.which("strace")
    if not strace:
        section.notes.append("strace not found: install the Debian package strace")
        return section
    data = random_image(12000, seed=6)
    image = os.path.join(work, "flow.bin")
    with open(image, "wb") as file:
        file.write(data)
    # LPC18xx/43xx flash bank A is at 0x1A000000.
    bank_a_image = os.path.join(work, "flow-1a000000.hex")
    write_hex(bank_a_image, data, 0x1A000000, start=0x1A000101)
    hex_image = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "examples",
                                             "lpc1768-blinky.hex"))
    cases = [
        ("NXP -Verify, binary image", [], ["-Verify", "-bin", image]),
        ("NXP -wipe -Verify, HEX with start address", [], ["-wipe", "-Verify", hex_image]),
        ("NXP -detectonly", [], ["-detectonly", "-bin", image]),
        ("NXP, 1 ms latency", ["--latency=1"], ["-bin", image]),
        ("NXP LPC812 (raw data, XON/XOFF)", ["--part=LPC812M101FDH20"], ["-Verify", "-bin", image]),
        ("NXP LPC4337 (two-word ID, two banks)", ["--part=LPC4337"], ["-Verify", bank_a_image]),
        ("NXP LPC2148 (ARM mode)", ["--part=LPC2148"], ["-Verify", "-bin", image]),
        ("ADuC70xx", ["--aduc"], ["-ADARM", "-bin", image]),
        ("ADuC70xx, 1 ms latency", ["--aduc", "--latency=1"], ["-ADARM", "-bin", image]),
    ]
    for index, (label, sim_args, options) in enumerate(cases):
        print("  %s ..." % label, flush=True)
        log = os.path.join(work, "flow-%d.strace" % index)
        sim = Simulator(args.sim, work, "flow-%d" % index, ["--line-speed"] + sim_args)
        result = run_measured([strace, "-f", "-o", log, "-e",
                               "trace=poll,ppoll,select,pselect6", args.korvane] + options +
                              [sim.device, "115200", "12000"])
        sim.finish()
        check_korvane(result, label)
        section.rows.append(Row([label, fmt(result.wall, 2),
                                 "**%d**" % timed_out_port_waits(log), str(result.status)]))
    section.notes.append("Wall times here are under strace and not comparable with the others.")
    return section


def bench_hex(args, work):
    size = 4 * 1024 * 1024
    path = os.path.join(work, "image-4m.hex")
    write_big_hex(path, size, seed=4)
    text_size = os.path.getsize(path)
    srec_cat = shutil.which("srec_cat")
    if not srec_cat:
        raise RuntimeError("srec_cat not found: install the Debian package srecord")
    # Nothing answers at this device: korvane stops right after loading.
    missing_port = os.path.join(work, "no-such-port")
    korvane = [args.korvane, path, missing_port, "115200", "12000"]
    srec = [srec_cat, path, "-Intel", "-o", os.path.join(work, "srec_cat.bin"), "-Binary"]
    print("  Intel HEX, %d bytes of text ..." % text_size, flush=True)

    runs = {"korvane": [], "srec_cat": []}
    for _ in range(args.repeat):
        result = run_measured(korvane, cwd=work)
        if "image size : %d" % size not in result.output or "Can't open COM-Port" not in result.output:
            raise RuntimeError("korvane did not load the HEX file:\n" + result.output[-2000:])
        runs["korvane"].append(result)
        result = run_measured(srec, cwd=work)
        if result.status != 0:
            raise RuntimeError("srec_cat failed:\n" + result.output[-2000:])
        runs["srec_cat"].append(result)

    # Both made the same image (korvane's own dump, written at -debug4).
    run_measured([args.korvane, "-debug4"] + korvane[1:], cwd=work)
    with open(os.path.join(work, "debugout.bin"), "rb") as a, \
            open(os.path.join(work, "srec_cat.bin"), "rb") as b:
        same = a.read() == b.read()

    korvane_s = statistics.median(r.wall for r in runs["korvane"])
    srec_s = statistics.median(r.wall for r in runs["srec_cat"])
    korvane_rss = max(r.max_rss_kib for r in runs["korvane"]) * 1024
    srec_rss = max(r.max_rss_kib for r in runs["srec_cat"]) * 1024
    budget = 3 * (text_size + size)
    section = Section(
        "Intel HEX loading: 4 MiB image, %s bytes of text (median of %d runs)"
        % (format(text_size, ","), args.repeat),
        ["program", "wall s", "peak memory MiB", "**korvane / srec_cat time**",
         "**korvane peak / (3 x (text + image))**"])
    section.rows.append(Row(["korvane", fmt(korvane_s), fmt(korvane_rss / 2**20, 1),
                             "**%s**" % fmt(korvane_s / srec_s), "**%s**" % fmt(korvane_rss / budget)]))
    section.rows.append(Row(["srec_cat", fmt(srec_s), fmt(srec_rss / 2**20, 1), "1", "-"]))
    section.notes.append("images identical: %s" % ("yes" if same else "NO"))
    return section


def bench_sync(args, work):
    section = Section("Waiting for a silent target (-try5)",
                      ["target", "wall s", "CPU s", "**CPU / wall**",
                       "CPU beyond start and exit / wall", "exit status"])
    image = os.path.join(work, "sync.bin")
    with open(image, "wb") as file:
        file.write(random_image(4096, seed=5))
    # What starting, loading the image and exiting cost by themselves: the
    # same run with a port that does not exist.
    baseline = run_measured([args.korvane, "-bin", image, os.path.join(work, "no-such-port"),
                             "115200", "12000"])
    cases = [
        ("LPC1768 that ignores '?'", ["--ignore-sync=1000"], []),
        ("ADuC7026 that ignores 0x08", ["--aduc", "--ignore-sync=1000"], ["-ADARM"]),
        ("pseudo-terminal nobody answers", None, []),
    ]
    for label, sim_args, options in cases:
        print("  %s ..." % label, flush=True)
        if sim_args is None:
            master, slave = os.openpty()
            device = os.ttyname(slave)
            os.close(slave)
        else:
            sim = Simulator(args.sim, work, "sync-" + str(len(section.rows)),
                            ["--line-speed"] + sim_args)
            device = sim.device
        result = run_measured([args.korvane, "-try5"] + options + ["-bin", image, device, "115200",
                                                                   "12000"])
        if sim_args is None:
            os.close(master)
        else:
            sim.finish()
        if result.status == 0:
            raise RuntimeError("%s: korvane reported success" % label)
        beyond = max(0.0, result.cpu - baseline.cpu)
        section.rows.append(Row([label, fmt(result.wall, 2), fmt(result.cpu, 4),
                                 "**%s**" % fmt(result.cpu / result.wall, 4),
                                 fmt(beyond / result.wall, 4), str(result.status)]))
    section.rows.append(Row(["(no port: start and exit only)", fmt(baseline.wall, 2),
                             fmt(baseline.cpu, 4), "-", "-", str(baseline.status)]))
    return section


def bench_stream(args, work):
    """LPC1768 downloads side by side: the lockstep mode (each line waits for
    its echo) against -stream (echo off, a write's groups of 20 lines and
    their checksums back to back), on the paced line at each rate and answer
    latency; after each -stream run a minimal streaming client replays it."""
    size_kib = args.stream_size
    section = Section("NXP lockstep mode against -stream onto a simulated LPC1768, %d KiB"
                      % size_kib, [
        "baud", "latency", "mode", "sent B", "recv B", "wall s", "**wall / wire(sent)**",
        "stream / lockstep wall", "reference: wall / wire(sent)", "korvane / reference wall",
        "korvane CPU %"])
    image = random_image(size_kib * 1024, seed=size_kib)
    image_path = os.path.join(work, "stream-%dk.bin" % size_kib)
    with open(image_path, "wb") as file:
        file.write(image)
    for baud in args.stream_bauds:
        for latency in args.stream_latencies:
            walls = {}
            sim_args = ["--line-speed", "--spin=%d" % SPIN_US] + (
                ["--latency=%d" % latency] if latency else [])
            for mode, options in (("lockstep", []), ("-stream", ["-stream"])):
                name = "stream-%d-%dms-%s" % (baud, latency, mode.strip("-"))
                print("  %s ..." % name, flush=True)
                sim = Simulator(args.sim, work, name, sim_args)
                result = run_measured([args.korvane] + options + [
                    "-bin", image_path, sim.device, str(baud), "12000"])
                sent, received = sim.finish()
                check_korvane(result, name)
                walls[mode] = result.wall
                reference_cells = ["-", "-"]
                if mode == "-stream" and args.reference:
                    ref_sim = Simulator(args.sim, work, name + "-reference", sim_args)
                    ref_wall, _ = run_reference(replay_nxp_stream, ref_sim.device, baud, 12000,
                                                image, sim.transcript())
                    ref_sent, _ = ref_sim.finish()
                    reference_cells = [fmt(ref_wall / wire_seconds(ref_sent, baud)),
                                       fmt(result.wall / ref_wall)]
                section.rows.append(Row([
                    str(baud), "%d ms" % latency, mode, str(sent), str(received),
                    fmt(result.wall, 2), "**%s**" % fmt(result.wall / wire_seconds(sent, baud)),
                    fmt(walls[mode] / walls["lockstep"]) if mode == "-stream" else "-"]
                    + reference_cells + [fmt(100.0 * result.cpu / result.wall, 1)]))
    return section


BENCHMARKS = {"nxp": None, "aduc": None, "hex": bench_hex, "sync": bench_sync, "flow": bench_flow,
              "stream": bench_stream}


def markdown(section):
    lines = ["### " + section.title, "",
             "| " + " | ".join(section.header) + " |",
             "|" + "---|" * len(section.header)]
    lines += ["| " + " | ".join(row.cells) + " |" for row in section.rows]
    lines += [""] + section.notes + ([""] if section.notes else [])
    return "\n".join(lines)


def machine_note(realtime):
    load = os.getloadavg()
    return "Machine: %d CPUs, load average %.1f %.1f %.1f at the end; %s; %s." % (
        os.cpu_count(), load[0], load[1], load[2],
        "SCHED_FIFO (--realtime)" if realtime else "normal scheduling",
        time.strftime("%Y-%m-%d %H:%M"))


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("benchmarks", nargs="*", metavar="|".join(BENCHMARKS),
                        help="which to run (default: all)")
    parser.add_argument("--build", default="build/default", help="build directory")
    parser.add_argument("--nxp-sizes", type=lambda s: [int(v) for v in s.split(",")],
                        default=[256, 512], help="NXP image sizes in KiB (default 256,512)")
    parser.add_argument("--bauds", type=lambda s: [int(v) for v in s.split(",")],
                        default=[115200, 230400], help="NXP baud rates (default 115200,230400)")
    parser.add_argument("--latencies", type=lambda s: [int(v) for v in s.split(",")],
                        default=[0, 1], help="answer latencies in ms (default 0,1)")
    parser.add_argument("--stream-size", type=int, default=512,
                        help="stream benchmark image size in KiB (default 512)")
    parser.add_argument("--stream-bauds", type=lambda s: [int(v) for v in s.split(",")],
                        default=[115200, 230400, 460800, 921600],
                        help="stream benchmark rates (default 115200,230400,460800,921600)")
    parser.add_argument("--stream-latencies", type=lambda s: [int(v) for v in s.split(",")],
                        default=[0, 1, 4, 16],
                        help="stream benchmark answer latencies in ms (default 0,1,4,16)")
    parser.add_argument("--repeat", type=int, default=5, help="runs per HEX program (median)")
    parser.add_argument("--no-reference", dest="reference", action="store_false",
                        help="skip the reference client runs")
    parser.add_argument("--quick", action="store_true",
                        help="NXP 256 KiB at 230400 only, HEX 3 runs")
    parser.add_argument("--realtime", action="store_true",
                        help="run everything under SCHED_FIFO (root), shielded from other load")
    parser.add_argument("--markdown", help="also write the tables to this file")
    args = parser.parse_args()
    if args.quick:
        args.nxp_sizes, args.bauds, args.repeat = [256], [230400], 3
    for baud in args.bauds + args.stream_bauds:
        if baud not in TERMIOS_SPEED:
            parser.error("baud rate %d: choose from %s" % (baud, sorted(TERMIOS_SPEED)))
    args.korvane = os.path.abspath(os.path.join(args.build, "korvane"))
    args.sim = os.path.abspath(os.path.join(args.build, "sim", "korvane-sim"))
    for binary in (args.korvane, args.sim):
        if not os.access(binary, os.X_OK):
            parser.error("%s is missing: build the default preset first" % binary)
    # The stream grid takes about 45 minutes: it runs only when named.
    chosen = args.benchmarks or [name for name in BENCHMARKS if name != "stream"]
    for name in chosen:
        if name not in BENCHMARKS:
            parser.error("unknown benchmark %s: choose from %s" % (name, ", ".join(BENCHMARKS)))
    if args.realtime:
        # Inherited by every process started from here on.
        os.sched_setscheduler(0, os.SCHED_FIFO, os.sched_param(10))

    sections = []
    with tempfile.TemporaryDirectory(prefix="korvane-bench-") as work:
        for name in chosen:
            print("%s:" % name, flush=True)
            if name in ("nxp", "aduc"):
                sections.append(bench_download(args, work, name))
            else:
                sections.append(BENCHMARKS[name](args, work))
    text = "\n".join(markdown(s) for s in sections) + machine_note(args.realtime) + "\n"
    print()
    print(text)
    if args.markdown:
        with open(args.markdown, "w") as file:
            file.write(text)


if __name__ == "__main__":
    main()

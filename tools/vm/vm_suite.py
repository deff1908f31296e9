#!/usr/bin/env python3
"""korvane on real kernel drivers: a Linux guest under qemu-system-x86_64 is
the host, korvane-sim runs outside it.

The guest has a second 16550 UART (/dev/ttyS1, the 8250 driver) and an
emulated FTDI USB-serial adapter on an xHCI controller (/dev/ttyUSB0,
ftdi_sio); each is a QEMU character device on a korvane-sim pseudo-terminal
of this machine. A pseudo-terminal carries no modem-line changes, so the
simulator never sees the guest reset it: before every run the harness
starts a fresh simulator and points the port at it (chardev-change for the
UART; for the adapter it is unplugged and plugged in again on the new
simulator). The old simulator's session ends when QEMU lets go of its
device, and its verdict (--expect) is the run's result.

    tools/vm/vm_suite.py --korvane build/static/korvane --sim build/ci/sim/korvane-sim

Every wait is bounded; the first line of each failure names the check.
Exit status 0 when every check passed, 1 when one failed, 77 when the guest
cannot be built here (no kernel, busybox-static or qemu-system-x86).
"""

import argparse
import os
import random
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import time

SKIP = 77
BOOT_SECONDS = 240
HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))


class Failure(Exception):
    pass


def intel_hex(chunks):
    """Intel HEX text of (address, bytes) chunks, extended linear addresses."""
    lines = []
    upper = None

    def record(kind, address, data):
        body = bytes([len(data), (address >> 8) & 0xFF, address & 0xFF, kind]) + data
        lines.append(":" + body.hex().upper() + "%02X" % ((-sum(body)) & 0xFF))

    for base, data in chunks:
        for offset in range(0, len(data), 16):
            address = base + offset
            if address >> 16 != upper:
                upper = address >> 16
                record(4, 0, upper.to_bytes(2, "big"))
            record(0, address & 0xFFFF, data[offset:offset + 16])
    record(1, 0, b"")
    return "\n".join(lines) + "\n"


def lpc_image(rng, size):
    """Code for an LPC part at 0 whose vector table sums to zero."""
    words = [rng.getrandbits(32) for _ in range(7)]
    words.append((-sum(words)) & 0xFFFFFFFF)
    head = b"".join(w.to_bytes(4, "little") for w in words)
    return intel_hex([(0, head + bytes(rng.getrandbits(8) for _ in range(size - 32)))])


def aduc_image(rng, size):
    return intel_hex([(0x80000, bytes(rng.getrandbits(8) for _ in range(size)))])


class Simulator:
    """One korvane-sim: its device, and its verdict once its session ended."""

    def __init__(self, binary, work, name, arguments):
        self.log = os.path.join(work, name + ".log")
        self.transcript = os.path.join(work, name + ".transcript")
        with open(self.log, "w") as log:
            self.process = subprocess.Popen(
                [binary, "--once", "--time-limit=600", "--transcript=" + self.transcript]
                + arguments,
                stdout=subprocess.PIPE, stderr=log, text=True)
        self.device = self.process.stdout.readline().strip()
        if not self.device.startswith("/dev/"):
            raise Failure("korvane-sim did not name its device: " + open(self.log).read())

    def verdict(self, timeout=30):
        """The simulator's exit status once QEMU has let go of its device."""
        try:
            return self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            return None

    def transcript_has(self, pattern):
        try:
            with open(self.transcript) as text:
                return re.search(pattern, text.read(), re.M) is not None
        except FileNotFoundError:
            return False

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()


class Guest:
    """qemu-system-x86_64 with its console and monitor on Unix sockets."""

    def __init__(self, work, image_dir, first_ttys1, first_usb):
        self.work = work
        console_path = os.path.join(work, "console.sock")
        listener = socket.socket(socket.AF_UNIX)
        listener.bind(console_path)
        listener.listen(1)
        self.monitor_path = os.path.join(work, "monitor.sock")
        self.usb_generation = 0
        command = [
            "qemu-system-x86_64", "-accel", "tcg", "-m", "256", "-nodefaults", "-display", "none",
            "-no-reboot", "-nic", "none",
            "-kernel", os.path.join(image_dir, "vmlinuz"),
            "-initrd", os.path.join(image_dir, "initramfs.cpio.gz"),
            "-append", "console=ttyS0 quiet panic=-1",
            "-chardev", "socket,id=console,path=" + console_path,
            "-serial", "chardev:console",
            "-chardev", "serial,id=uart1,path=" + first_ttys1,
            "-serial", "chardev:uart1",
            "-monitor", "unix:%s,server=on,wait=off" % self.monitor_path,
            "-device", "qemu-xhci,id=xhci",
            "-chardev", "serial,id=ftdi0,path=" + first_usb,
            "-device", "usb-serial,id=adapter0,chardev=ftdi0,bus=xhci.0",
        ]
        self.qemu_log = open(os.path.join(work, "qemu.log"), "w")
        self.process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=self.qemu_log,
                                        stderr=subprocess.STDOUT)
        listener.settimeout(30)
        try:
            self.console, _ = listener.accept()
        except socket.timeout:
            raise Failure("QEMU did not connect its console: " + self.qemu_output())
        listener.close()
        self.buffer = b""
        self.transcript = open(os.path.join(work, "console.log"), "wb")
        self.read_until(b"korvane-guest ready", BOOT_SECONDS)
        self.monitor = socket.socket(socket.AF_UNIX)
        self.monitor.connect(self.monitor_path)
        self.monitor_buffer = b""
        self.monitor_read_prompt()

    def qemu_output(self):
        self.qemu_log.flush()
        return open(self.qemu_log.name).read()

    def read_until(self, marker, timeout):
        deadline = time.monotonic() + timeout
        while True:
            found = re.search(marker, self.buffer)
            if found:
                before = self.buffer[:found.start()]
                self.buffer = self.buffer[found.end():]
                return before, found
            left = deadline - time.monotonic()
            if left <= 0 or self.process.poll() is not None:
                raise Failure("the guest did not print %r within %d s; last output:\n%s"
                              % (marker, timeout, self.buffer[-2000:].decode(errors="replace")))
            self.console.settimeout(min(left, 1.0))
            try:
                data = self.console.recv(65536)
            except socket.timeout:
                continue
            if not data:
                raise Failure("the guest console closed")
            self.transcript.write(data)
            self.transcript.flush()
            self.buffer += data

    def run(self, command, timeout=120):
        """Runs `command` in the guest shell: (exit status, output)."""
        self.console.sendall(command.encode() + b' 2>&1; echo "@@end $?@@"\n')
        output, found = self.read_until(rb"@@end (\d+)@@\r?\n", timeout)
        return int(found.group(1)), output.decode(errors="replace").replace("\r\n", "\n")

    def start(self, command):
        """Types `command` without waiting; finish() collects it."""
        self.console.sendall(command.encode() + b' 2>&1; echo "@@end $?@@"\n')

    def finish(self, timeout=120):
        output, found = self.read_until(rb"@@end (\d+)@@\r?\n", timeout)
        return int(found.group(1)), output.decode(errors="replace").replace("\r\n", "\n")

    def monitor_read_prompt(self, timeout=30):
        deadline = time.monotonic() + timeout
        while b"(qemu) " not in self.monitor_buffer:
            left = deadline - time.monotonic()
            if left <= 0:
                raise Failure("the QEMU monitor gave no prompt")
            self.monitor.settimeout(left)
            data = self.monitor.recv(65536)
            if not data:
                raise Failure("the QEMU monitor closed")
            self.monitor_buffer += data
        text, _, self.monitor_buffer = self.monitor_buffer.partition(b"(qemu) ")
        return re.sub(rb"\x1b\[[0-9;]*[A-Za-z]", b"", text).decode(errors="replace")

    def hmp(self, command):
        self.monitor.sendall(command.encode() + b"\n")
        answer = self.monitor_read_prompt()
        # The monitor echoes the command line first.
        lines = [line for line in answer.splitlines() if line.strip() and command not in line]
        return "\n".join(lines)

    def point_uart_at(self, device):
        answer = self.hmp("chardev-change uart1 serial,path=" + device)
        if answer:
            raise Failure("chardev-change of the UART: " + answer)

    def unplug_adapter(self):
        answer = self.hmp("device_del adapter%d" % self.usb_generation)
        if answer:
            raise Failure("device_del: " + answer)

    def wait_adapter(self, present, timeout=60):
        test = "-e" if present else "! -e"
        status, output = self.run(
            "i=0; while [ %s /dev/ttyUSB0 ] && [ $i -lt %d ]; do sleep 0.2; i=$((i+1)); done; "
            "[ %s /dev/ttyUSB0 ]" % ("! -e" if present else "-e", timeout * 5, test), timeout + 10)
        if status != 0:
            raise Failure("/dev/ttyUSB0 did not %s within %d s: %s"
                          % ("appear" if present else "go", timeout, output))

    def plug_adapter(self, device):
        """A new adapter on a new simulator; the old one must be unplugged."""
        # The old adapter lets go of its character device once QEMU has
        # finished removing it, a moment after the guest saw it go; removing
        # the device closes the old simulator's pseudo-terminal.
        deadline = time.monotonic() + 30
        while True:
            answer = self.hmp("chardev-remove ftdi%d" % self.usb_generation)
            if not answer:
                break
            if time.monotonic() > deadline:
                raise Failure("chardev-remove: " + answer)
            time.sleep(0.2)
        self.usb_generation += 1
        for command in ("chardev-add serial,id=ftdi%d,path=%s" % (self.usb_generation, device),
                        "device_add usb-serial,id=adapter%d,chardev=ftdi%d,bus=xhci.0"
                        % (self.usb_generation, self.usb_generation)):
            answer = self.hmp(command)
            if answer:
                raise Failure(command + ": " + answer)
        self.wait_adapter(True)

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()


class Suite:
    def __init__(self, arguments):
        self.arguments = arguments
        self.results = []
        seed = int(os.environ.get("KORVANE_TEST_SEED", random.SystemRandom().randrange(1 << 31)))
        print("seed %d (replay with KORVANE_TEST_SEED=%d)" % (seed, seed), file=sys.stderr)
        self.rng = random.Random(seed)
        self.count = 0
        self.current = {}

    def sim(self, arguments):
        self.count += 1
        return Simulator(self.arguments.sim, self.work, "sim%02d" % self.count, arguments)

    def arm(self, port, arguments):
        """A fresh simulator on `port`; the verdict of the one it replaces."""
        new = self.sim(arguments)
        old = self.current.get(port)
        if port == "/dev/ttyS1":
            self.guest.point_uart_at(new.device)
        else:
            # The adapter is unplugged and plugged in again on the new simulator.
            self.guest.unplug_adapter()
            self.guest.wait_adapter(False)
            self.guest.plug_adapter(new.device)
        self.current[port] = new
        return old.verdict() if old else None

    def check(self, name, condition, detail=""):
        self.results.append((name, condition))
        print(("PASS " if condition else "FAIL ") + name, flush=True)
        if not condition and detail:
            print("  " + detail.replace("\n", "\n  "), flush=True)

    def run(self):
        for tool in ("qemu-system-x86_64", "cpio", "readelf"):
            if shutil.which(tool) is None:
                print("SKIP: %s is not installed" % tool)
                return SKIP
        if not os.access(self.arguments.korvane, os.X_OK):
            print("SKIP: no %s: build the static preset first" % self.arguments.korvane)
            return SKIP
        self.work = tempfile.mkdtemp(prefix="korvane-vm-")
        image_dir = os.path.join(self.work, "image")
        data = os.path.join(self.work, "data")
        os.makedirs(data)
        images = {
            "lpc1768.hex": lpc_image(self.rng, 6000),
            "lpc812.hex": lpc_image(self.rng, 3000),
            "aduc7026.hex": aduc_image(self.rng, 3000),
            # Long enough (some seconds on the line) to be unplugged in the middle.
            "lpc1768-large.hex": lpc_image(self.rng, 160000),
        }
        for name, text in images.items():
            with open(os.path.join(data, name), "w") as out:
                out.write(text)
        built = subprocess.run(
            ["bash", os.path.join(HERE, "build-initramfs"), image_dir, self.arguments.korvane,
             self.arguments.modem_lines, "--data"] + [os.path.join(data, n) for n in images],
            capture_output=True, text=True)
        if built.returncode == 2:
            print("SKIP: " + built.stderr.strip())
            return SKIP
        if built.returncode != 0:
            print("FAIL building the guest image: " + built.stderr)
            return 1
        started = time.monotonic()
        try:
            self.current["/dev/ttyS1"] = self.sim(["--part=LPC1768"])
            self.current["/dev/ttyUSB0"] = self.sim(["--part=LPC1768"])
            self.guest = Guest(self.work, image_dir, self.current["/dev/ttyS1"].device,
                               self.current["/dev/ttyUSB0"].device)
            print("guest up after %.0f s" % (time.monotonic() - started), flush=True)
            self.guest.wait_adapter(True)
            self.checks(images)
        except Failure as failure:
            self.check("the suite ran to its end", False, str(failure))
        finally:
            if hasattr(self, "guest"):
                self.guest.stop()
            for sim in self.current.values():
                sim.stop()
        print("%d checks, %d failed, %.0f s; logs in %s" % (
            len(self.results), sum(1 for _, ok in self.results if not ok),
            time.monotonic() - started, self.work), flush=True)
        failed = any(not ok for _, ok in self.results)
        if not failed and not self.arguments.keep:
            shutil.rmtree(self.work, ignore_errors=True)
        return 1 if failed else 0

    def download(self, port, part, image, baud, extra=()):
        """One download in the guest and the simulator's verdict on it."""
        family = ["-ADARM"] if part.startswith("ADuC") else []
        oscillator = "0" if family else "12000"
        self.arm(port, ["--part=" + part, "--expect=" + os.path.join(self.work, "data", image)])
        status, output = self.guest.run(
            "korvane %s /data/%s %s %d %s" % (" ".join(family + list(extra)), image, port, baud,
                                             oscillator), 180)
        verdict = self.arm(port, ["--part=LPC1768"])
        name = "%s %s at %d on %s%s" % (part, image, baud, port,
                                          "".join(" " + option for option in extra))
        if port == "/dev/ttyS1" and baud > 115200:
            # The PC UART's base is 115200: the 8250 driver keeps the earlier
            # rate, and korvane must say so and refuse (status 3).
            self.check(name + ": refused with status 3, the rate the driver gave named",
                       status == 3 and "when asked for %d" % baud in output, output)
            return
        self.check(name + ": status 0", status == 0, output)
        self.check(name + ": the simulated flash holds the image", verdict == 0,
                   "korvane-sim status %s" % verdict)

    def checks(self, images):
        ports = ["/dev/ttyS1", "/dev/ttyUSB0"]
        for port in ports:
            for part, image in (("LPC1768", "lpc1768.hex"), ("LPC812M101FDH20", "lpc812.hex"),
                                ("ADuC7026", "aduc7026.hex")):
                for baud in (115200, 230400):
                    self.download(port, part, image, baud)
        # A rate with no termios constant: ftdi_sio takes it through the
        # arbitrary-rate interface (3 MHz / 12 on the FT232 is exact) and
        # reports it back within korvane's 3 %.
        self.download("/dev/ttyUSB0", "LPC1768", "lpc1768.hex", 250000)
        # Streamed writes: echo off, a write's data back to back under the
        # driver's own output flow control (IXON), non-blocking writes.
        for port in ports:
            for part, image in (("LPC1768", "lpc1768.hex"), ("LPC812M101FDH20", "lpc812.hex")):
                self.download(port, part, image, 115200, ["-stream"])
        for port in ports:
            self.modem_lines_lock_and_latency(port)
        self.unplugged_mid_download()

    def modem_lines_lock_and_latency(self, port):
        latency = "/sys/bus/usb-serial/devices/ttyUSB0/latency_timer"
        usb = port == "/dev/ttyUSB0"
        self.arm(port, ["--part=LPC1768"])
        if usb:
            _, before = self.guest.run("cat " + latency)
        # -termonly: both reset sequences, then the terminal holds the port.
        # The watcher opens the port first and sees every level korvane sets.
        self.guest.run("vm-modem-lines %s 8 >/tmp/lines.out 2>&1 & echo $! >/tmp/lines.pid; "
                       "sleep 1; korvane -control -termonly %s 115200 12000 </dev/null "
                       ">/tmp/term.out 2>&1 & echo $! >/tmp/term.pid" % (port, port))
        status, lines = self.guest.run("wait $(cat /tmp/lines.pid); cat /tmp/lines.out", 60)
        # Open: both raised. Program mode: RTS (boot enable) and DTR (reset)
        # asserted, DTR released, then RTS; run mode: a DTR pulse.
        expected = ["DTR=1 RTS=1", "DTR=0 RTS=1", "DTR=0 RTS=0", "DTR=1 RTS=0", "DTR=0 RTS=0"]
        self.check("-control on %s: DTR and RTS read back (TIOCMGET) as korvane sets them" % port,
                   lines.split() == " ".join(expected).split(), lines)
        if usb:
            _, during = self.guest.run("cat " + latency)
            self.check("ftdi_sio latency_timer is 1 while korvane runs", during.strip() == "1",
                       during)
        status, second = self.guest.run("korvane -detectonly %s 115200 12000" % port, 60)
        self.check("a second korvane on %s ends with status 2, port in use" % port,
                   status == 2 and "is in use by another program" in second, second)
        # root passes exclusive mode; an ordinary user, to whom the device
        # is opened up, is refused while korvane holds the port.
        _, held = self.guest.run("chmod 666 %s; vm-modem-lines --open-as-nobody %s" % (port, port))
        self.check("exclusive mode on %s: another user's open is refused (EBUSY)" % port,
                   "open failed: Device or resource busy" in held, held)
        status, ended = self.guest.run("kill -TERM $(cat /tmp/term.pid); sleep 1; cat /tmp/term.out")
        _, free = self.guest.run("vm-modem-lines --open-as-nobody %s" % port)
        self.check("exclusive mode on %s: released when korvane ends" % port,
                   "open ok" in free, free)
        self.check("-control on %s: the terminal ran, and SIGTERM ended it" % port,
                   "Terminal started" in ended, ended)
        self.check("-control on %s: no modem-line warning" % port,
                   "cannot drive the modem lines" not in ended, ended)
        if usb:
            _, after = self.guest.run("cat " + latency)
            self.check("ftdi_sio latency_timer is back after the run (%s)" % before.strip(),
                       after.strip() == before.strip() and before.strip() != "1",
                       "before %r, after %r" % (before, after))

    def unplugged_mid_download(self):
        port = "/dev/ttyUSB0"
        image = "lpc1768-large.hex"
        self.arm(port, ["--part=LPC1768", "--expect=" + os.path.join(self.work, "data", image)])
        sim = self.current[port]
        self.guest.run("stty -g >/tmp/console.before")
        self.guest.start("korvane %s/data/%s %s 115200 12000; echo status=$?" % ("", image, port))
        deadline = time.monotonic() + 120
        while not sim.transcript_has(r"^data ") and time.monotonic() < deadline:
            time.sleep(0.1)
        self.check("the download was under way before the adapter was unplugged",
                   sim.transcript_has(r"^data "))
        unplugged = time.monotonic()
        self.guest.unplug_adapter()
        _, output = self.guest.finish(120)
        took = time.monotonic() - unplugged
        found = re.search(r"status=(\d+)", output)
        status = int(found.group(1)) if found else None
        self.check("unplugged mid-download: a non-zero status (%s)" % status,
                   status not in (None, 0), output)
        self.check("unplugged mid-download: the message names the port gone",
                   "went away" in output, output)
        self.check("unplugged mid-download: korvane ended %.0f s after the unplug" % took,
                   took < 60, output)
        status, same = self.guest.run("stty -g | cmp -s - /tmp/console.before && echo same")
        self.check("unplugged mid-download: the console settings are as before",
                   "same" in same, same)
        self.guest.wait_adapter(False)
        sim.verdict(5)
        # Plugged back in, on a fresh simulator: the next download succeeds.
        new = self.sim(["--part=LPC1768", "--expect=" + os.path.join(self.work, "data", image)])
        self.guest.plug_adapter(new.device)
        self.current[port] = new
        status, output = self.guest.run("korvane /data/%s %s 115200 12000" % (image, port), 180)
        self.check("plugged back: the next download ends with status 0", status == 0, output)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--korvane", required=True, help="a statically linked korvane")
    parser.add_argument("--sim", required=True, help="korvane-sim")
    parser.add_argument("--modem-lines", required=True, help="the static vm-modem-lines helper")
    parser.add_argument("--keep", action="store_true", help="keep the logs of a passing run")
    return Suite(parser.parse_args()).run()


if __name__ == "__main__":
    sys.exit(main())

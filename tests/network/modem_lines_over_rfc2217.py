#!/usr/bin/env python3
"""-control over an RFC 2217 port: the reset sequence reaches the server.

A pseudo-terminal has no modem lines, so neither ser2net nor korvane-sim can
show what korvane's SET-CONTROL commands did. Here the port server is
pyserial's own RFC 2217 implementation (serial.rfc2217.PortManager, from
Debian's python3-serial) on one TCP connection; its serial side is
korvane-sim's pseudo-terminal, and the DTR and RTS levels it is told to set
are recorded in order instead. The test passes when korvane, run with
-control against it, downloads and verifies an image and the server saw the
boot loader entry: RTS asserted (boot-loader enable), a DTR pulse (reset)
while RTS is held, then RTS released.

Usage: modem_lines_over_rfc2217.py KORVANE KORVANE_SIM
Exits 0 on success, 1 on failure, 77 (skipped) without python3-serial.
"""
import os
import select
import socket
import subprocess
import sys
import tempfile
import threading

SKIPPED = 77
try:
    import serial.rfc2217
except ImportError:
    serial = None


class RecordingPty:
    """The serial side of the server: bytes go to and from the pseudo-terminal,
    the modem-line levels are recorded."""

    def __init__(self, device):
        self.fd = os.open(device, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
        self.changes = []  # ("dtr" | "rts", level), in the order they came
        self._dtr = False
        self._rts = False
        self.baudrate = 9600
        self.bytesize = 8
        self.parity = "N"
        self.stopbits = 1
        self.rtscts = False
        self.xonxoff = False
        self.break_condition = False
        self.cts = self.dsr = self.ri = self.cd = False

    @property
    def dtr(self):
        return self._dtr

    @dtr.setter
    def dtr(self, level):
        self._dtr = bool(level)
        self.changes.append(("dtr", self._dtr))

    @property
    def rts(self):
        return self._rts

    @rts.setter
    def rts(self, level):
        self._rts = bool(level)
        self.changes.append(("rts", self._rts))

    def reset_input_buffer(self):
        pass

    def reset_output_buffer(self):
        pass

    def write(self, data):
        view = memoryview(data)
        while view:
            select.select([], [self.fd], [], 5)
            written = os.write(self.fd, view)
            view = view[written:]


class Connection:
    def __init__(self, sock):
        self.sock = sock

    def write(self, data):
        self.sock.sendall(data)


def serve(listener, device, pty_holder, stop):
    """Serves one connection until the client closes it."""
    listener.settimeout(30)
    client, _ = listener.accept()
    pty = RecordingPty(device)
    pty_holder.append(pty)
    manager = serial.rfc2217.PortManager(pty, Connection(client))
    try:
        while not stop.is_set():
            ready, _, _ = select.select([client, pty.fd], [], [], 0.5)
            if client in ready:
                data = client.recv(4096)
                if not data:
                    break
                for byte in manager.filter(data):
                    pty.write(byte)
            if pty.fd in ready:
                try:
                    data = os.read(pty.fd, 4096)
                except OSError:
                    break
                client.sendall(b"".join(manager.escape(data)))
    finally:
        client.close()
        os.close(pty.fd)


def boot_loader_entry_seen(changes):
    """RTS asserted, then DTR asserted and released while RTS stays, then RTS
    released: korvane's program-mode sequence (reset on DTR, boot-loader
    enable on RTS)."""
    wanted = [("rts", True), ("dtr", True), ("dtr", False), ("rts", False)]
    # Levels set again to what they already were change nothing on a line.
    levels = {"dtr": None, "rts": None}
    edges = []
    for line, level in changes:
        if levels[line] != level:
            edges.append((line, level))
            levels[line] = level
    return any(edges[i:i + len(wanted)] == wanted for i in range(len(edges)))


def main():
    korvane, sim = sys.argv[1], sys.argv[2]
    if serial is None:
        print("skipped: Debian's python3-serial is not installed (tools/install-deps installs it)")
        return SKIPPED
    with tempfile.TemporaryDirectory(prefix="korvane-rfc2217-") as folder:
        image = os.path.join(folder, "image.bin")
        with open(image, "wb") as out:
            out.write(bytes((i * 7 + 3) & 0xFF for i in range(6000)))
        simulator = subprocess.Popen([sim, "--part=LPC1768", "--time-limit=60", "--once"],
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        listener.bind(("127.0.0.1", 0))
        listener.listen(1)
        port = listener.getsockname()[1]
        stop = threading.Event()
        holder = []
        try:
            device = simulator.stdout.readline().strip()
            server = threading.Thread(target=serve, args=(listener, device, holder, stop))
            server.start()
            run = subprocess.run([korvane, "-bin", "-Verify", "-control", image,
                                  f"rfc2217://127.0.0.1:{port}", "115200", "12000"],
                                 capture_output=True, text=True, timeout=120, check=False)
            stop.set()
            server.join(10)
        finally:
            stop.set()
            listener.close()
            simulator.kill()
            simulator.wait(10)
    changes = holder[0].changes if holder else []
    print(run.stdout + run.stderr)
    print("line changes seen by the server:", changes)
    failures = []
    if run.returncode != 0:
        failures.append(f"korvane ended with {run.returncode}")
    if "Verified correct" not in run.stdout:
        failures.append("no verified download")
    if "cannot drive the modem lines" in run.stdout:
        failures.append("korvane could not drive the modem lines")
    if not boot_loader_entry_seen(changes):
        failures.append("the server never saw the boot loader entry (RTS, DTR pulse, RTS off)")
    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/python3
"""Runs the korvane labgrid driver's tests through labgrid's pytest plugin
against a one-board farm on this host: korvane-sim's pseudo-terminal
exported by ser2net over RFC 2217 on 127.0.0.1, and an environment whose
NetworkSerialPort points at it.

Usage: run_farm_test.py KORVANE KORVANE_SIM
Exit status 77 (skipped) when ser2net or labgrid is not installed.
"""
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time

SKIPPED = 77
HERE = os.path.dirname(os.path.abspath(__file__))


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def listens(pid, port):
    """True when `port` listens on a socket that process `pid` holds."""
    inodes = set()
    for fd in os.listdir(f"/proc/{pid}/fd"):
        try:
            target = os.readlink(f"/proc/{pid}/fd/{fd}")
        except OSError:
            continue
        if target.startswith("socket:["):
            inodes.add(target[8:-1])
    for table in ("/proc/net/tcp", "/proc/net/tcp6"):
        with open(table, encoding="ascii") as lines:
            next(lines)
            for line in lines:
                fields = line.split()
                if fields[3] == "0A" and int(fields[1].rsplit(":", 1)[1], 16) == port \
                        and fields[9] in inodes:
                    return True
    return False


def start_ser2net(ser2net, device, folder):
    """ser2net exporting `device`; taken again on another port if some other
    program got the free one first."""
    for _ in range(5):
        port = free_port()
        config = os.path.join(folder, "ser2net.yaml")
        with open(config, "w", encoding="ascii") as out:
            out.write("connection: &board\n"
                      f"  accepter: telnet(rfc2217),tcp,127.0.0.1,{port}\n"
                      f"  connector: serialdev,{device},115200n81,local\n")
        server = subprocess.Popen([ser2net, "-n", "-u", "-c", config],
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 5
        while time.monotonic() < deadline and server.poll() is None:
            if listens(server.pid, port):
                return server, port
            time.sleep(0.02)
        server.kill()
        server.wait(5)
    raise RuntimeError("ser2net did not listen")


def main():
    korvane, sim = sys.argv[1], sys.argv[2]
    ser2net = shutil.which("ser2net", path="/usr/sbin:/usr/bin")
    if ser2net is None:
        print("skipped: ser2net is not installed (tools/install-deps installs it)")
        return SKIPPED
    if subprocess.run(["/usr/bin/python3", "-c", "import labgrid, pytest"],
                      stderr=subprocess.DEVNULL, check=False).returncode != 0:
        print("skipped: Debian's python3-labgrid is not installed (tools/install-deps installs it)")
        return SKIPPED
    with tempfile.TemporaryDirectory(prefix="korvane-labgrid-") as folder:
        transcript = os.path.join(folder, "transcript.txt")
        flash = os.path.join(folder, "flash.bin")
        simulator = subprocess.Popen(
            [sim, "--part=LPC1768", "--time-limit=120", f"--transcript={transcript}",
             f"--flash-out={flash}"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        server = None
        try:
            device = simulator.stdout.readline().strip()
            server, port = start_ser2net(ser2net, device, folder)
            environment = os.path.join(folder, "farm.yaml")
            with open(environment, "w", encoding="utf-8") as out:
                out.write("targets:\n"
                          "  main:\n"
                          "    resources:\n"
                          "      NetworkSerialPort:\n"
                          "        host: 127.0.0.1\n"
                          f"        port: {port}\n"
                          "        speed: 115200\n"
                          "    drivers:\n"
                          "      KorvaneDriver:\n"
                          "        options: [\"-bin\", \"-Verify\", \"-control\"]\n"
                          "        crystal: \"12000\"\n"
                          "tools:\n"
                          f"  korvane: {korvane}\n"
                          "imports:\n"
                          f"  - {os.path.join(HERE, '..', 'korvanedriver.py')}\n")
            test_env = dict(os.environ, KORVANE_SIM_TRANSCRIPT=transcript,
                            KORVANE_SIM_FLASH=flash, KORVANE_TEST_FOLDER=folder)
            return subprocess.run(
                ["/usr/bin/python3", "-m", "pytest", "-p", "no:cacheprovider", "-v",
                 f"--lg-env={environment}", os.path.join(HERE, "test_korvane_driver.py")],
                env=test_env, timeout=300, check=False).returncode
        finally:
            for process in (server, simulator):
                if process is not None:
                    process.terminate()
                    try:
                        process.wait(10)
                    except subprocess.TimeoutExpired:
                        process.kill()


if __name__ == "__main__":
    sys.exit(main())

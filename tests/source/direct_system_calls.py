#!/usr/bin/env python3
"""Finds calls to the operating system made outside the system seam.

Every call korvane makes to the system goes through SystemInterface
(os/system_interface.h); only its POSIX implementation, os/posix_*.cpp,
calls the system itself. Two places are exempt, for the reasons their
comments give: process/standard_descriptors.cpp, which runs before anything
could install a fake; the signal handler of process/settings_restore.cpp,
which may make the async-signal-safe calls it needs and no others;
record/pending_record.cpp, whose record the handler completes and writes;
process/forward_signals.cpp, whose handler passes a signal on with kill; and
process/signal_exit.cpp, which that handler calls to end the process, and so
may call _exit and nothing else.

Prints each call found as file:line and exits 1 when there is any.
Usage: direct_system_calls.py SOURCE_DIR
"""
import pathlib
import re
import sys

FOLDERS = ["os", "base", "record", "serial", "reset", "console", "process", "image", "front", "aduc",
           "nxp"]

CALLS = """
    open openat creat close read write pread pwrite readv writev
    poll ppoll select pselect epoll_wait
    ioctl fcntl flock lockf dup dup2 dup3 pipe pipe2 socket
    isatty ttyname tcgetattr tcsetattr tcflush tcdrain tcflow tcsendbreak
    cfsetispeed cfsetospeed cfsetspeed cfmakeraw
    stat lstat fstat fstatat access unlink unlinkat rename mkdir rmdir
    ftruncate truncate fsync fdatasync opendir readdir closedir
    sleep usleep nanosleep clock_nanosleep time gettimeofday clock_gettime
    getuid geteuid getpwuid getgrgid getpwnam getgrnam
    sigaction signal raise kill _exit fork execv execvp waitpid wait
    getaddrinfo freeaddrinfo connect send recv sendto recvfrom getsockopt setsockopt shutdown
""".split()

# The signal handler's own calls (process/settings_restore.cpp).
SIGNAL_HANDLER_CALLS = {"write", "unlink", "tcsetattr", "ioctl", "signal", "raise"}

# The record a signal completes (record/pending_record.cpp): its clock
# and its one write, from the handler.
PENDING_RECORD_CALLS = {"write", "clock_gettime"}

# The end after a signal (process/signal_exit.cpp): it runs in the handler, in
# async-signal context, where the seam may be a fake caught mid-call.
SIGNAL_EXIT_CALLS = {"_exit"}

# A call by its plain name, or by ::name; not a member (x.read(, x->read().
CALL = re.compile(r"(?<![\w.>])(?:::)?(" + "|".join(map(re.escape, CALLS)) + r")\(")
# Time read past the seam's clock.
CLOCK = re.compile(r"\b(steady_clock|system_clock|high_resolution_clock)::now\b|"
                   r"\bstd::time\(|\bstd::this_thread::sleep_")


def code_only(text):
    """The text with comments and string and character literals blanked,
    line breaks kept, so that line numbers stay."""
    pattern = re.compile(r'//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'',
                         re.DOTALL)
    return pattern.sub(lambda m: re.sub(r"[^\n]", " ", m.group(0)), text)


def allowed(path, name):
    if path.parts[0] == "os" and path.name.startswith("posix_"):
        return True
    if path.as_posix() == "process/standard_descriptors.cpp":
        return True
    if path.as_posix() == "process/settings_restore.cpp":
        return name in SIGNAL_HANDLER_CALLS
    if path.as_posix() == "record/pending_record.cpp":
        return name in PENDING_RECORD_CALLS
    if path.as_posix() == "process/forward_signals.cpp":
        return name == "kill"
    if path.as_posix() == "process/signal_exit.cpp":
        return name in SIGNAL_EXIT_CALLS
    return False


def main():
    root = pathlib.Path(sys.argv[1])
    found = []
    for folder in FOLDERS:
        for source in sorted((root / folder).rglob("*")):
            if source.suffix not in (".cpp", ".h"):
                continue
            relative = source.relative_to(root)
            lines = code_only(source.read_text(encoding="utf-8")).split("\n")
            for number, line in enumerate(lines, 1):
                for match in CALL.finditer(line):
                    if not allowed(relative, match.group(1)):
                        found.append(f"{relative}:{number}: {match.group(1)}()")
                for match in CLOCK.finditer(line):
                    if not allowed(relative, ""):
                        found.append(f"{relative}:{number}: {match.group(0)}")
    for entry in found:
        print(entry)
    if found:
        print(f"{len(found)} direct system call(s) outside the seam (os/system_interface.h)")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())

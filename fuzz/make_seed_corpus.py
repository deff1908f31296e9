#!/usr/bin/env python3
"""Writes the small seed corpus of the fuzz targets into fuzz/corpus/<target>/.

The seeds are valid, typical inputs in each target's input format (see the
comment at the top of each *_fuzz.cpp); the fuzzer mutates from there. Run
again after changing an input format; the files are committed. The seeds
of lpc_program are real downloads instead: record_lpc_program_seeds.sh.
"""
import pathlib

ROOT = pathlib.Path(__file__).resolve().parent / "corpus"


def chunks(*parts):
    """The peer script of chunked_peer.h: each part arrives as one chunk;
    None is a silence, b"" a wake-up without bytes."""
    out = bytearray()
    for part in parts:
        if part is None:
            out.append(0x00)
        elif part == b"":
            out.append(0xFF)
        else:
            for start in range(0, len(part), 0xFD):
                piece = part[start:start + 0xFD]
                out.append(len(piece))
                out += piece
    return bytes(out)


def split_every(data, size):
    return [data[i:i + size] for i in range(0, len(data), size)]


def write(target, name, data):
    folder = ROOT / target
    folder.mkdir(parents=True, exist_ok=True)
    (folder / name).write_bytes(data)


# --- intel_hex: flag byte, then one or two texts split at a NUL.
BLINKY = (pathlib.Path(__file__).resolve().parent.parent / "examples" / "lpc1768-blinky.hex").read_bytes()
write("intel_hex", "blinky_head", b"\x00" + b"".join(BLINKY.splitlines(keepends=True)[:12]) + b":00000001FF\n")
write("intel_hex", "linear_and_start", b"\x00:020000041000EA\r\n:0400000001020304F2\r\n"
      b":0400000510000101E5\r\n:00000001FF\r\n")
write("intel_hex", "segment_records", b"\x00:020000021000EC\n:03001000aabbcc9d\n"
      b":0400000300001000E9\n:00000001FF\n")
write("intel_hex", "two_files", b"\x00:0400000011223344CA\n:00000001FF\n\x00"
      b":0400080055667788A6\n:00000001FF\n")
write("intel_hex", "after_binary", b"\x21:02000800AABB91\n:00000001FF\n")
write("intel_hex", "in_second_region", b"\x12:020000040040BA\n:0100000042BD\n:00000001FF\n")
write("intel_hex", "checksum_wrong", b"\x00:0400000011223344CB\n:00000001FF\n")
write("intel_hex", "cut_short", b"\x00:020000041000EA\n:0400000001020304F2\n")

# --- line_receive: read count, three bytes per read, then the peer's script.
def reads(*descriptors):
    return bytes([len(descriptors) - 1]) + b"".join(bytes(d) for d in descriptors)

LINE = 0x00
BLOCK = 0x80
write("line_receive", "echo_and_code", reads((LINE | 2, 0, 50)) + chunks(b"U 23130\r\n0\r\n"))
write("line_receive", "split_answer_carried", reads((LINE | 1, 0, 10), (LINE | 2, 0, 10))
      + chunks(b"Synchro", b"nized\r\nSynchronized\r", b"\nOK\r\n"))
write("line_receive", "bytewise", reads((LINE | 3, 20, 10))
      + chunks(*split_every(b"J\r\n0\r\n637615927\r\n", 1)))
write("line_receive", "silence_and_wakeups", reads((LINE | 2, 0, 5), (LINE | 1, 0, 5))
      + chunks(b"OK\r", b"", None, b"\n0\r\n"))
write("line_receive", "block_after_line", reads((LINE | 1, 0, 10), (BLOCK, 4, 10))
      + chunks(b"R 0 4\r\n0\r\n", b"\x01\x02\x03\x04"))
write("line_receive", "high_byte", reads((LINE | 2, 0, 10)) + chunks(b"Syn\xf0ch\r\n"))
write("line_receive", "hang_up", reads((LINE | 2, 0, 30)) + chunks(b"K\r\n") + b"\xfe")

# --- lpc_answer: the answer text itself.
for name, text in [("unlock_ok", b"U 23130\r\n0\r\n"), ("unlock_refused", b"U 23130\r\n19\r\n"),
                   ("part_id", b"J\r\n0\r\n637615927\r\n"), ("boot_code", b"\r\nK\r\n0\r\n1\r\n8\r\n"),
                   ("error_text", b"G 0 T\nsomething else\n"), ("wide_code", b"C 0 1 2\n256\n")]:
    write("lpc_answer", name, text)

# --- lpc_identify: one setup byte, then the boot ROM's script.
def identification(*part_id_lines):
    return [b"Synchronized\r\n", b"Synchronized\r\nOK\r\n", b"12000\r\nOK\r\n",
            b"U 23130\r\n0\r\n", b"K\r\n0\r\n1\r\n8\r\n", b"J\r\n0\r\n" + b"".join(part_id_lines)]

write("lpc_identify", "lpc1768", b"\x00" + chunks(*identification(b"637615927\r\n")))
write("lpc_identify", "lpc4357_two_words",
      b"\x00" + chunks(*identification(b"2684471344\r\n", b"0\r\n")))
write("lpc_identify", "lpc812_split", b"\x0d" + chunks(*split_every(
      b"".join(identification(b"33056\r\n")), 5)))
write("lpc_identify", "second_try", b"\x01" + chunks(None, *identification(b"637615927\r\n")))
write("lpc_identify", "locked", b"\x00" + chunks(*identification()[:3], b"U 23130\r\n15\r\n"))

# --- command_line: the arguments behind the program name, NUL-separated.
for name, words in [
        ("download", [b"-Verify", b"fw.hex", b"/dev/ttyS1", b"115200", b"12000"]),
        ("every_option", [b"-wipe", b"-bin", b"boot.bin", b"-hex", b"app.hex", b"-logfile",
                          b"-debug5", b"-boothold", b"-donotstart", b"-try50", b"-gpiorst17",
                          b"-gpioisp18", b"-control", b"-controlswap", b"-controlinv",
                          b"-halfduplex", b"-writedelay", b"-term", b"-localecho",
                          b"/dev/ttyUSB0", b"230400", b"14746kHz"]),
        ("detect_only", [b"-detectonly", b"/dev/ttyS0", b"9600", b"12000"]),
        ("aduc", [b"-ADARM", b"-bin", b"fw.bin", b"/dev/ttyS0", b"115200", b"0"]),
        ("one_pin", [b"-gpiorst5", b"fw.hex", b"/dev/ttyS1", b"115200", b"12000"]),
        ("terminal_only", [b"-termonly", b"-TRY", b"/dev/ttyS1", b"57600", b"0"])]:
    write("command_line", name, b"\x00".join(words))

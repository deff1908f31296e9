// A tiny Cortex-M program built at test time by the real toolchain
// (arm-none-eabi-as/-ld/-objcopy, srec_cat): the same code and data as ELF,
// Motorola S-record and Intel HEX, for tests that compare the formats.
// Nothing binary is kept in the tree.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/scoped_temp_dir.h"

namespace korvane::testing {

// Vector table, code and a message in flash, and initialised data that runs
// in RAM but lies in flash behind the code (two load segments).
inline constexpr const char* kArmProgramSource = R"(
    .syntax unified
    .cpu cortex-m3
    .thumb
    .section .vectors, "a"
    .word 0x10002000
    .word reset
    .text
    .thumb_func
    .global reset
reset:
    ldr r0, =message
    ldr r1, =counter
    ldr r2, [r1]
    adds r2, r2, #1
    str r2, [r1]
    b reset
    .section .rodata
message:
    .asciz "korvane reads ELF, S-record and Intel HEX alike"
    .data
counter:
    .word 0x12345678, 0x9ABCDEF0
)";

inline std::string ArmLinkerScript(std::uint32_t flash_base) {
  char script[512];
  std::snprintf(script, sizeof script,
                "MEMORY {\n"
                "  FLASH (rx) : ORIGIN = 0x%08X, LENGTH = 64K\n"
                "  RAM (rwx) : ORIGIN = 0x10000000, LENGTH = 8K\n"
                "}\n"
                "ENTRY(reset)\n"
                "SECTIONS {\n"
                "  .text : { KEEP(*(.vectors)) *(.text*) *(.rodata*) . = ALIGN(4); } > FLASH\n"
                "  .data : { *(.data*) . = ALIGN(4); } > RAM AT > FLASH\n"
                "}\n",
                static_cast<unsigned>(flash_base));
  return script;
}

// The toolchain is there (the test skips otherwise, naming the packages).
inline bool HaveArmToolchain() {
  return RunProgram({"arm-none-eabi-as", "--version"}).ExitStatus == 0 &&
         RunProgram({"srec_cat", "-VERSion"}).ExitStatus == 0;
}

// The program linked at `flash_base` in `dir`, by format name: "elf",
// "objcopy.hex", "objcopy.srec", "srec_cat.srec" (S1 records of 32 bytes,
// an S5 count, S9) and "srec_cat.s3" (S3 records, S5, S7). `extra_as`
// goes to the assembler and linker ("-EB": big-endian). Empty when a step
// failed; `log` then holds its output.
inline std::map<std::string, std::string> BuildArmProgram(const ScopedTempDir& dir,
                                                          std::uint32_t flash_base,
                                                          std::string& log,
                                                          const std::string& endian = "-EL") {
  const std::string stem = dir.File("program-" + std::to_string(flash_base) + endian);
  const std::string source = dir.Write("program.s", kArmProgramSource);
  const std::string script = dir.Write("program.ld", ArmLinkerScript(flash_base));
  std::map<std::string, std::string> files = {
      {"elf", stem + ".elf"},
      {"objcopy.hex", stem + ".hex"},
      {"objcopy.srec", stem + ".srec"},
      {"srec_cat.srec", stem + ".cat.srec"},
      {"srec_cat.s3", stem + ".cat.s3"},
  };
  const std::vector<std::vector<std::string>> steps = {
      {"arm-none-eabi-as", endian, "-o", stem + ".o", source},
      {"arm-none-eabi-ld", endian, "-T", script, "-o", files["elf"], stem + ".o"},
      {"arm-none-eabi-objcopy", "-O", "ihex", files["elf"], files["objcopy.hex"]},
      {"arm-none-eabi-objcopy", "-O", "srec", files["elf"], files["objcopy.srec"]},
      {"srec_cat", files["objcopy.hex"], "-intel", "-o", files["srec_cat.srec"], "-motorola"},
      {"srec_cat", files["objcopy.hex"], "-intel", "-o", files["srec_cat.s3"], "-motorola",
       "-address-length=4"},
  };
  for (const auto& step : steps) {
    const ChildResult result = RunProgram(step);
    if (result.ExitStatus != 0) {
      log = step[0] + " failed: " + result.Stdout + result.Stderr;
      return {};
    }
  }
  return files;
}

}  // namespace korvane::testing

#!/usr/bin/env bash
# Writes the seed corpus of the srecord and elf_image fuzz targets into
# fuzz/corpus/: a tiny Cortex-M program (the one the tests build, see
# tests/support/arm_program.h) assembled and linked by arm-none-eabi
# binutils at 0 and at 0x1A000000, as ELF (packed with -n and stripped, so
# that it stays under the fuzzer's 4096-byte input limit, and big-endian
# once), and as S-records from objcopy and srec_cat. Needs
# binutils-arm-none-eabi and srecord (tools/install-deps). Run again after
# changing the program; the files are committed.
set -euo pipefail
cd "$(dirname "$0")"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The program and linker script exactly as the tests have them.
sed -n '/kArmProgramSource = R"(/,/^)";/p' ../tests/support/arm_program.h | sed '1d;$d' >"$work/program.s"

link_script() {
  cat <<SCRIPT
MEMORY {
  FLASH (rx) : ORIGIN = $1, LENGTH = 64K
  RAM (rwx) : ORIGIN = 0x10000000, LENGTH = 8K
}
ENTRY(reset)
SECTIONS {
  .text : { KEEP(*(.vectors)) *(.text*) *(.rodata*) . = ALIGN(4); } > FLASH
  .data : { *(.data*) . = ALIGN(4); } > RAM AT > FLASH
}
SCRIPT
}

mkdir -p corpus/srecord corpus/elf_image
for base in 0x00000000 0x1A000000; do
  link_script "$base" >"$work/link.ld"
  for endian in EL EB; do
    arm-none-eabi-as -"$endian" -o "$work/program.o" "$work/program.s"
    arm-none-eabi-ld -"$endian" -n -s -T "$work/link.ld" -o "$work/program.elf" "$work/program.o"
    if [[ $endian == EB ]]; then
      [[ $base == 0x00000000 ]] && cp "$work/program.elf" corpus/elf_image/big_endian
      continue
    fi
    cp "$work/program.elf" "corpus/elf_image/at_$base"
    arm-none-eabi-objcopy -O srec "$work/program.elf" "corpus/srecord/objcopy_at_$base"
    arm-none-eabi-objcopy -O ihex "$work/program.elf" "$work/program.hex"
    srec_cat "$work/program.hex" -intel -o "corpus/srecord/srec_cat_at_$base" -motorola
    srec_cat "$work/program.hex" -intel -o "corpus/srecord/srec_cat_s3_at_$base" -motorola \
      -address-length=4
  done
done
chmod a-x corpus/srecord/* corpus/elf_image/*
ls -l corpus/srecord corpus/elf_image

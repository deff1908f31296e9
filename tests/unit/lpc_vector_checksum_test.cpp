/*
 * Tests the vector checksum helpers. VectorChecksumSlot gives the byte offset of the checksum word
 * for each chip family, or no slot at all. PatchVectorChecksum writes a value into that slot so
 * that the eight little-endian words of the first 32 bytes sum to zero modulo 2^32, and it leaves
 * every other byte unchanged.
 */
#include "nxp/plan/vector_checksum.h"

#include <gtest/gtest.h>

#include <array>

namespace korvane {
namespace {

std::uint32_t WordAt(const std::array<std::uint8_t, 32>& bytes, std::size_t offset) {
  std::uint32_t word = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    // Assembles the word little-endian, so the byte at offset becomes the low byte.
    word |= static_cast<std::uint32_t>(bytes[offset + i]) << (8 * i);
  }
  return word;
}

TEST(LpcVectorChecksum, SlotByFamily) {
  // LPC2xxx keeps its checksum at 0x14; each of the listed Cortex-M families keeps it at 0x1C.
  EXPECT_EQ(VectorChecksumSlot(ChipVariant::Lpc2xxx), 0x14U);
  for (const ChipVariant cortex : {ChipVariant::Lpc43xx, ChipVariant::Lpc18xx, ChipVariant::Lpc17xx, ChipVariant::Lpc13xx,
                                   ChipVariant::Lpc11xx, ChipVariant::Lpc8xx}) {
    EXPECT_EQ(VectorChecksumSlot(cortex), 0x1CU) << static_cast<int>(cortex);
  }
  EXPECT_EQ(VectorChecksumSlot(ChipVariant::None), std::nullopt);
  // A variant value cast from 8, like None, gets no slot.
  EXPECT_EQ(VectorChecksumSlot(static_cast<ChipVariant>(8)), std::nullopt);
}

TEST(LpcVectorChecksum, EightWordsAddUpToZeroWhateverTheSlotHeld) {
  struct Row {
    const char* name;
    std::size_t slot;
    std::uint8_t slot_fill;
  };
  for (const Row& row : {Row{"Cortex-M, slot empty", 0x1C, 0x00}, Row{"Cortex-M, slot erased", 0x1C, 0xFF},
                         Row{"ARM7, slot erased", 0x14, 0xFF}, Row{"ARM7, slot holds data", 0x14, 0x5A}}) {
    SCOPED_TRACE(row.name);
    // A Cortex-M vector table: stack top, reset and fault handlers.
    std::array<std::uint8_t, 32> vectors = {0x00, 0x80, 0x00, 0x10, 0xC1, 0x01, 0x00, 0x00,
                                            0xC9, 0x01, 0x00, 0x00, 0xCB, 0x01, 0x00, 0x00,
                                            0xCD, 0x01, 0x00, 0x00, 0xCF, 0x01, 0x00, 0x00,
                                            0xD1, 0x01, 0x00, 0x00, 0xD3, 0x01, 0x00, 0x00};
    // Filling the slot first shows that the result does not depend on what the slot held before.
    std::fill_n(vectors.begin() + static_cast<std::ptrdiff_t>(row.slot), 4, row.slot_fill);
    const auto before = vectors;
    const std::uint32_t written = PatchVectorChecksum(vectors, row.slot);

    std::uint32_t sum = 0;
    for (std::size_t offset = 0; offset < 32; offset += 4) {
      sum += WordAt(vectors, offset);
    }
    EXPECT_EQ(sum, 0U);
    EXPECT_EQ(WordAt(vectors, row.slot), written);
    for (std::size_t i = 0; i < 32; ++i) {
      if (i < row.slot || i >= row.slot + 4) {
        EXPECT_EQ(vectors[i], before[i]) << i;
      }
    }
  }
}

TEST(LpcVectorChecksum, KnownValue) {
  // Words 0x10008000 and 0x000001C1, the rest 0: the checksum is their negation.
  std::array<std::uint8_t, 32> vectors{};
  vectors[1] = 0x80;
  vectors[3] = 0x10;
  vectors[4] = 0xC1;
  vectors[5] = 0x01;
  // 0x10008000 + 0x000001C1 = 0x100081C1, and 2^32 − 0x100081C1 = 0xEFFF7E3F. The four checks that
  // follow confirm it is stored low byte first.
  EXPECT_EQ(PatchVectorChecksum(vectors, 0x1C), 0xEFFF7E3FU);
  EXPECT_EQ(vectors[28], 0x3F);
  EXPECT_EQ(vectors[29], 0x7E);
  EXPECT_EQ(vectors[30], 0xFF);
  EXPECT_EQ(vectors[31], 0xEF);
}

}  // namespace
}  // namespace korvane

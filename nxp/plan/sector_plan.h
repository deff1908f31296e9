// The layout of a download on the part's flash sectors, computed before any
// byte is sent: which sectors are visited in which order (upwards, sector 0
// last so that the vector checksum that makes the code valid is written
// after everything else), and how each sector's bytes
// are cut into blocks that pass through the boot ROM's RAM buffer with the
// write ("W") and copy ("C") commands.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "nxp/plan/lpc_part_table.h"

namespace korvane {

// Where the transfer begins: sector 1 when the image does not fit in
// sector 0, so that sector 0 comes last; `Offset` is the image offset of the
// start sector's first byte.
struct TransferStart {
  std::uint32_t Sector = 0;
  std::uint64_t Offset = 0;
};

TransferStart StartOfTransfer(std::uint64_t image_length,
                              std::span<const std::uint32_t> sector_sizes);

// Sectors the download can use: SectorCount, but never more than the sector
// table describes.
std::uint32_t UsableSectorCount(const LpcPartEntry& part);

// The copy command's block for a sector holding `sector_byte_count` image
// bytes: 1024, 4096 or 8192.
std::uint32_t CopyBlockSize(std::uint64_t sector_byte_count);

// Bytes announced by the write command for a block: UU-encoded transfers move
// whole groups of four 45-byte lines (180 bytes); LPC8xx moves raw bytes.
std::uint64_t WriteLength(std::uint64_t block_length, ChipVariant variant);

// Bytes the copy command moves from RAM to flash for one block.
std::uint64_t CopySize(std::uint32_t max_copy_size, std::uint64_t write_length,
                       std::uint32_t copy_block_size);

// True when every byte is in the erased state: such a sector needs no write.
bool IsAllErased(std::span<const std::uint8_t> bytes);

struct BlockPlan {
  std::uint64_t ImageOffset = 0;  // of the block's first byte
  std::uint64_t Length = 0;       // image bytes in the block
  std::uint64_t WriteLength = 0;  // bytes the write command announces
  std::uint64_t CopySize = 0;     // bytes the copy command moves

  friend bool operator==(const BlockPlan&, const BlockPlan&) = default;
};

struct SectorPlan {
  std::uint32_t Sector = 0;
  std::uint64_t Offset = 0;     // image offset of the sector's first byte
  std::uint64_t ByteCount = 0;  // image bytes that fall into the sector
  bool AllErased = false;       // prepared and erased, but nothing written
  std::vector<BlockPlan> Blocks;
};

struct TransferPlan {
  std::vector<SectorPlan> Sectors;
  // The image reaches beyond the last usable sector: after the sectors
  // above, the download stops with the running-out-of-sectors failure.
  bool RunsOutOfSectors = false;
};

// `image` is the whole image (ImageLength bytes). Every sector from the
// start sector to the end of the image, then sector 0: the plan of an image
// that defines all its bytes (and of a RAM image, one "sector").
TransferPlan PlanSectorTransfer(std::span<const std::uint8_t> image, const LpcPartEntry& part,
                                TransferStart start);

// The plan of a flash image whose offset 0 lies at the part's flash base:
// only the sectors in which `holds_file_bytes(begin, end)` finds a byte the
// input files supplied, in ascending order, sector 0 last when it is one of
// them. Sectors below the first data and in gaps are left alone (their
// contents, a boot loader among them, stay as they are).
TransferPlan PlanFileSectors(std::span<const std::uint8_t> image,
                             const std::function<bool(std::uint64_t, std::uint64_t)>& holds_file_bytes,
                             const LpcPartEntry& part);

}  // namespace korvane

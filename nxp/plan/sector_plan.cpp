#include "nxp/plan/sector_plan.h"

#include <algorithm>
#include <optional>

#include "image/image.h"
#include "nxp/plan/lpc_ram_layout.h"

namespace korvane {

namespace {

// The copy command takes 256, 512, 1024, 4096 (and on some parts 8192)
// bytes; a short write is copied as 512 bytes at least.
constexpr std::uint64_t kSmallestCopy = 512;

}  // namespace

TransferStart StartOfTransfer(std::uint64_t image_length,
                              std::span<const std::uint32_t> sector_sizes) {
  if (!sector_sizes.empty() && image_length > sector_sizes[0]) {
    return {1, sector_sizes[0]};
  }
  return {0, 0};
}

std::uint32_t UsableSectorCount(const LpcPartEntry& part) {
  return static_cast<std::uint32_t>(
      std::min<std::size_t>(part.SectorCount, part.SectorSizes.size()));
}

std::uint32_t CopyBlockSize(std::uint64_t sector_byte_count) {
  if (sector_byte_count < 1024) {
    return 1024;
  }
  return sector_byte_count < 4096 ? 4096 : 8192;
}

std::uint64_t WriteLength(std::uint64_t block_length, ChipVariant variant) {
  return LpcWrittenBytes(block_length, variant != ChipVariant::Lpc8xx);
}

std::uint64_t CopySize(std::uint32_t max_copy_size, std::uint64_t write_length,
                       std::uint32_t copy_block_size) {
  const std::uint64_t wanted = write_length < kSmallestCopy ? kSmallestCopy : copy_block_size;
  return std::min<std::uint64_t>(max_copy_size, wanted);
}

bool IsAllErased(std::span<const std::uint8_t> bytes) {
  return std::all_of(bytes.begin(), bytes.end(),
                     [](std::uint8_t byte) { return byte == kErasedByte; });
}

namespace {

// One sector's step: the image bytes that fall into it, cut into blocks.
SectorPlan PlanOneSector(std::span<const std::uint8_t> image, const LpcPartEntry& part,
                         std::uint32_t sector, std::uint64_t offset) {
  const std::uint64_t image_length = image.size();
  const std::uint32_t sector_size = part.SectorSizes[sector];
  SectorPlan step;
  step.Sector = sector;
  step.Offset = offset;
  step.ByteCount =
      offset < image_length ? std::min<std::uint64_t>(image_length - offset, sector_size) : 0;
  step.AllErased = step.ByteCount != 0 && IsAllErased(image.subspan(offset, step.ByteCount));
  if (step.AllErased) {
    return step;
  }
  const std::uint32_t copy_block = CopyBlockSize(step.ByteCount);
  for (std::uint64_t position = 0; position < step.ByteCount;) {
    BlockPlan block;
    block.ImageOffset = offset + position;
    block.Length = std::min<std::uint64_t>(step.ByteCount - position, part.MaxCopySize);
    block.WriteLength = WriteLength(block.Length, part.Variant);
    block.CopySize = CopySize(part.MaxCopySize, block.WriteLength, copy_block);
    step.Blocks.push_back(block);
    position += block.Length;
  }
  // Sector 0 holds the vector checksum, the boot ROM's mark of valid user
  // code (NXP user manuals, "Criterion for valid user code"). When the
  // sector takes several blocks, the block with the vector table goes
  // last, so that a download stopped midway leaves no valid code behind.
  if (sector == 0 && step.Blocks.size() > 1) {
    std::rotate(step.Blocks.begin(), step.Blocks.begin() + 1, step.Blocks.end());
  }
  return step;
}

}  // namespace

TransferPlan PlanSectorTransfer(std::span<const std::uint8_t> image, const LpcPartEntry& part,
                                TransferStart start) {
  TransferPlan plan;
  const std::uint64_t image_length = image.size();
  const std::uint32_t usable = UsableSectorCount(part);
  std::uint32_t sector = start.Sector;
  std::uint64_t offset = start.Offset;
  // A part without a copy size could take no block at all.
  if (sector >= usable || part.MaxCopySize == 0) {
    plan.RunsOutOfSectors = true;
    return plan;
  }
  for (;;) {
    const std::uint32_t sector_size = part.SectorSizes[sector];
    SectorPlan step = PlanOneSector(image, part, sector, offset);
    const std::uint64_t byte_count = step.ByteCount;
    plan.Sectors.push_back(std::move(step));

    if (sector != 0 && offset + byte_count >= image_length) {
      sector = 0;  // the image ends here: sector 0 comes last
      offset = 0;
    } else if (sector == 0) {
      return plan;
    } else {
      offset += sector_size;
      ++sector;
    }
    if (sector >= usable) {
      plan.RunsOutOfSectors = true;
      return plan;
    }
  }
}

TransferPlan PlanFileSectors(std::span<const std::uint8_t> image,
                             const std::function<bool(std::uint64_t, std::uint64_t)>& holds_file_bytes,
                             const LpcPartEntry& part) {
  TransferPlan plan;
  const std::uint32_t usable = UsableSectorCount(part);
  if (part.MaxCopySize == 0) {
    plan.RunsOutOfSectors = !image.empty();
    return plan;
  }
  std::uint64_t offset = 0;
  std::optional<SectorPlan> first_sector;
  for (std::uint32_t sector = 0; sector < usable && offset < image.size(); ++sector) {
    const std::uint32_t sector_size = part.SectorSizes[sector];
    if (holds_file_bytes(offset, offset + sector_size)) {
      SectorPlan step = PlanOneSector(image, part, sector, offset);
      if (sector == 0) {
        first_sector = std::move(step);
      } else {
        plan.Sectors.push_back(std::move(step));
      }
    }
    offset += sector_size;
  }
  if (first_sector) {
    plan.Sectors.push_back(std::move(*first_sector));  // the vector checksum goes last
  }
  plan.RunsOutOfSectors = offset < image.size() && holds_file_bytes(offset, image.size());
  return plan;
}

}  // namespace korvane

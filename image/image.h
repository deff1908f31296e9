// The image to download: the bytes the input files put together, where they
// lie in the target's address space, and where the code starts.
#pragma once

#include <cstdint>
#include <vector>

namespace korvane {

// The erased state of NOR flash: every image byte that no file or record
// supplied holds this value, so padding never programs anything.
inline constexpr std::uint8_t kErasedByte = 0xFF;

struct Image {
  // `Bytes.size()` is the buffer's capacity and is always at least `Length`;
  // bytes beyond what files supplied hold kErasedByte.
  std::vector<std::uint8_t> Bytes;
  std::uint64_t Length = 0;        // bytes of the image proper
  std::uint64_t Offset = 0;        // target address of Bytes[0]
  std::uint64_t StartAddress = 0;  // from a start-address record; 0: none given
  // The file being loaded gave a start address (its "Start Address" line
  // follows the file's "loaded..." line).
  bool StartAddressGiven = false;
  // Which bytes the input files supplied, by offset into Bytes (shorter
  // than Bytes where the rest supplied nothing). Padding, gaps between HEX
  // records and the room below the first record are not file bytes: the
  // download leaves the flash sectors that hold none of them alone. An
  // image put together without a map (left empty) counts every byte up to
  // Length as a file byte; see image/file_bytes.h.
  std::vector<bool> FileBytes;
  // Offset was set by an Intel HEX file (its addresses, or 0 by default);
  // an image built from raw binaries alone carries no address of its own.
  bool AddressFromFile = false;
  // Data the files put in a second 4 MiB region (bank B of a two-bank
  // LPC18xx/43xx while this one holds bank A, say): one more Image with its
  // own Offset, Bytes, Length and FileBytes; its other fields are unused.
  // At most one entry (kMaxImageRegions in image/image_placement.h); empty
  // for an image in one region.
  std::vector<Image> MoreRegions;
};

}  // namespace korvane

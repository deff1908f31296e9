// Intel HEX text to the binary image.
//
// Record layout from the colon at position p: p+1..p+2 data length,
// p+3..p+6 16-bit address, p+7..p+8 type, then 2 x length data digits and
// two checksum digits; the checksum makes the record's bytes sum to 0 mod
// 256. Anything after the checksum up to the line feed is not read. The
// text must end with an end-of-file record (type 01): a file cut at a line
// boundary is otherwise indistinguishable from a whole one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/debug_output.h"
#include "image/image.h"
#include "image/image_placement.h"
#include "image/load_failure.h"

namespace korvane {

// Converts `text` record by record into the image through ImagePlacement
// (image/image_placement.h): data records are placed at their addresses
// (at most two 4 MiB regions; no byte given two values), an 04 record
// names the first region while no data is placed; the image's Offset
// stands until one does. 02 and 04 records hold 2 data bytes, 03 and 05
// hold 4 (WrongRecordLength otherwise). Sets StartAddress (and
// StartAddressGiven) from 03 and 05 records, the last one standing. Stops at
// an 01 record; reaching the end of the text first is MissingEndRecord.
// Traces records at level 4, growth at level 3; reports no
// failure itself: the caller names the file. Stops at the first failure
// (Format IntelHex); the image is then not to be used.
// `watch` (optional) notes the record that last placed one address.
//
// Image data already present (Length > 0) counts as placed: an 04 record
// then no longer moves the image's Offset.
LoadFailure ConvertIntelHex(Output& out, std::string_view text, Image& image, PlacementWatch* watch = nullptr);

// 1-based line of `position` in `text`.
std::size_t LineNumberAt(std::string_view text, std::size_t position);

}  // namespace korvane

// Motorola S-record text to the binary image.
//
// A record is 'S', a type digit, a count of the bytes that follow (two hex
// digits), the address (2 bytes for S0, S1, S5, S9; 3 for S2, S6, S8; 4
// for S3, S7), the data and a checksum: the ones' complement of the low
// byte of the sum of count, address and data bytes. S0 is a header, S1 to
// S3 carry data, S5 and S6 count the data records before them, S7 to S9
// end the file and give the start address. A file ends with its
// terminating record, or with a count record that matches the data records
// before it (as srec_cat writes a file without a start address); otherwise
// it is taken as cut short. S5 to S9 hold their address and nothing more.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/debug_output.h"
#include "image/image.h"
#include "image/image_placement.h"
#include "image/load_failure.h"

namespace korvane {

// Converts `text` into image.Bytes under the same rules as Intel HEX: the
// image's region is the 4 MiB region of the first data record unless data
// is already in the image; bytes no record supplies hold kErasedByte; the
// data records' bytes are marked file bytes (image/image_placement.h). A
// start address other than 0 becomes image.StartAddress (StartAddressGiven
// set). Records are traced at level 4. Stops at the terminating record, or at
// the first failure (Format Srecord; the image is then not to be used);
// reports nothing itself. Data in a second 4 MiB region goes to the
// image's second region, data giving a placed byte another value is
// refused (OverlappingData); `watch` (optional) notes the record that last
// placed one address.
LoadFailure ConvertSrecord(Output& out, std::string_view text, Image& image, PlacementWatch* watch = nullptr);

}  // namespace korvane

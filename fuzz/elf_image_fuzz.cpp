// ConvertElf over arbitrary files: no read outside the file (ASan watches
// every offset and size the headers give), no fault, and on success an
// image under the rules every input format shares
// (fuzz/image_properties.h). Input: the bytes of one file.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "base/debug_output.h"
#include "fuzz/image_properties.h"
#include "image/elf_image.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace korvane;
  Output out;
  out.SetLevel(0);
  Image image;
  // A copy of exactly the input's size, so that any read past the end is caught.
  const std::vector<std::uint8_t> file(data, data + size);
  const LoadFailure result = ConvertElf(out, file, image);
  if (!result.Failed()) fuzz::RequireImageRules(image);
  return 0;
}

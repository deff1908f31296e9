// ConvertSrecord over arbitrary text: no read outside the text, no fault,
// and on success an image under the rules every input format shares
// (fuzz/image_properties.h). Input: the text of one file.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/debug_output.h"
#include "fuzz/image_properties.h"
#include "image/srecord.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace korvane;
  Output out;
  out.SetLevel(0);
  Image image;
  const LoadFailure result =
      ConvertSrecord(out, std::string_view(reinterpret_cast<const char*>(data), size), image);
  fuzz::Require(result.Position <= size, "a failure is placed within the text");
  if (!result.Failed()) fuzz::RequireImageRules(image);
  return 0;
}

// ConvertIntelHex over arbitrary text, checked record by record against a
// plain model of the Intel HEX rules this loader follows (intel_hex.h):
// same verdict, same place, and on success the same image (both regions),
// addresses and length, every byte no record supplied still erased and not
// counted as a file byte. Record checksums are checked, address and start
// records hold their exact size, no byte is given two values, and a text
// must end with its end-of-file record.
//
// Input: one flag byte, then up to two texts separated by the first NUL,
// converted one after the other into the same image as two files named
// on one command line would be.
//   flag bit 0: a raw binary of (flag >> 2) * 5 bytes was loaded first
//   flag bit 1: an earlier file left the image in the region (flag >> 4) * 4 MiB
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "base/debug_output.h"
#include "image/file_bytes.h"
#include "image/image.h"
#include "fuzz/fuzz_check.h"
#include "image/image_placement.h"
#include "image/intel_hex.h"

namespace korvane::fuzz {
namespace {

// One region as the model sees it: bytes from its offset on.
struct ModelRegion {
  std::vector<std::uint8_t> bytes;
  std::uint64_t length = 0;
  std::uint64_t offset = 0;
  std::vector<bool> file;  // which bytes a record (or the binary) supplied
};

// The image: its first region, at most one more, the start address.
struct ModelImage : ModelRegion {
  std::uint64_t start = 0;
  bool from_file = false;  // an addressed file placed data or named the region
  std::optional<ModelRegion> second;
};

bool InRegion(const ModelRegion& region, std::uint64_t address) {
  return (address >= region.offset && address - region.offset < kImageRegionSize) ||
         (address & kImageRegionMask) == (region.offset & kImageRegionMask);
}

struct ModelVerdict {
  LoadProblem problem = LoadProblem::None;
  std::size_t position = 0;
};

int Nibble(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

class ModelConverter {
 public:
  ModelConverter(std::string_view text, ModelImage& image) : text_(text), image_(image) {}

  ModelVerdict Run() {
    bool data_seen = image_.length > 0;
    // A raw binary loaded before any addressed file may be written over.
    const std::uint64_t free_below = image_.from_file ? 0 : image_.length;
    std::uint64_t base = 0;
    std::size_t at = 0;
    while (at < text_.size()) {
      if (text_[at] == '\r' || text_[at] == '\n') {
        ++at;
        continue;
      }
      if (text_[at] != ':') return {LoadProblem::MissingRecordStart, at};
      record_ = at;
      std::optional<std::uint64_t> length = Digits(at + 1, 2);
      std::optional<std::uint64_t> address = length ? Digits(at + 3, 4) : std::nullopt;
      std::optional<std::uint64_t> type = address ? Digits(at + 7, 2) : std::nullopt;
      if (!type) return failure_;
      const std::size_t data = at + 9;
      // The checksum makes the record's bytes add up to 0 modulo 256.
      std::uint64_t sum = *length + (*address >> 8) + (*address & 0xFF) + *type;
      for (std::uint64_t i = 0; i < *length; ++i) {
        const std::optional<std::uint64_t> byte = Digits(data + 2 * i, 2);
        if (!byte) return failure_;
        sum += *byte;
      }
      const std::optional<std::uint64_t> checksum = Digits(data + 2 * *length, 2);
      if (!checksum) return failure_;
      if (((sum + *checksum) & 0xFF) != 0) return {LoadProblem::ChecksumMismatch, record_};
      switch (*type) {
        case 0x00: {
          const std::uint64_t real = base + *address;
          // The region the data belongs in; the first until data is placed.
          ModelRegion* region = &image_;
          bool added = false;
          if (data_seen && !InRegion(image_, real)) {
            if (image_.second && image_.second->offset == (real & kImageRegionMask)) {
              region = &*image_.second;
            } else if (image_.second) {
              return {LoadProblem::RegionChange, record_};
            } else {
              image_.second.emplace();
              image_.second->offset = real & kImageRegionMask;
              region = &*image_.second;
              added = true;
            }
          }
          const auto refuse = [&](LoadProblem problem) {
            if (added) image_.second.reset();
            return ModelVerdict{problem, record_};
          };
          if (real < region->offset) return refuse(LoadProblem::DataBelowImage);
          const std::uint64_t begin = real - region->offset;
          const std::uint64_t end = begin + *length;
          if (begin >= kImageRegionSize || end > kImageRegionSize) {
            return refuse(LoadProblem::DataBeyondRegion);
          }
          std::vector<std::uint8_t> values;
          for (std::uint64_t i = 0; i < *length; ++i) {
            values.push_back(static_cast<std::uint8_t>(*Digits(data + 2 * i, 2)));
            const std::uint64_t flash_at = begin + i;
            const bool free = region == &image_ && flash_at < free_below;
            if (!free && flash_at < region->file.size() && region->file[flash_at] &&
                region->bytes[flash_at] != values.back()) {
              return {LoadProblem::OverlappingData, record_};
            }
          }
          if (region->bytes.size() < end) region->bytes.resize(end, kErasedByte);
          if (region->file.size() < end) region->file.resize(end, false);
          region->length = std::max(region->length, end);
          for (std::uint64_t i = 0; i < *length; ++i) {
            region->bytes[begin + i] = values[i];
            region->file[begin + i] = true;
          }
          data_seen = true;
          image_.from_file = true;
          break;
        }
        case 0x01:
          return {};
        case 0x02:
        case 0x04: {
          if (*length != 2) return {LoadProblem::WrongRecordLength, record_};
          const std::uint64_t value = *Digits(data, 4);
          base = *type == 0x02 ? value * 16 : value << 16;
          if (*type == 0x04 && !data_seen) {
            image_.offset = base & kImageRegionMask;
            image_.from_file = true;
          }
          break;
        }
        case 0x03:
        case 0x05: {
          if (*length != 4) return {LoadProblem::WrongRecordLength, record_};
          const std::uint64_t value = *Digits(data, 8);
          image_.start = *type == 0x03 ? (value >> 16) * 16 + (value & 0xFFFF) : value;
          break;
        }
        default:
          return {LoadProblem::UnknownRecordType, record_};
      }
      const std::size_t line_feed = text_.find('\n', data + 2 * *length + 2);
      at = line_feed == std::string_view::npos ? text_.size() : line_feed + 1;
    }
    return {LoadProblem::MissingEndRecord, text_.size()};
  }

 private:
  // `count` digits as a number; a value wider than 64 bits saturates, which
  // is all the callers need to know.
  std::optional<std::uint64_t> WideDigits(std::size_t at, std::uint64_t count) {
    std::uint64_t value = 0;
    for (std::uint64_t i = 0; i < count; ++i) {
      if (at + i >= text_.size()) {
        failure_ = {LoadProblem::TruncatedRecord, record_};
        return std::nullopt;
      }
      const int nibble = Nibble(text_[at + i]);
      if (nibble < 0) {
        failure_ = {LoadProblem::WrongHexDigit, static_cast<std::size_t>(at + i)};
        return std::nullopt;
      }
      value = value > (UINT64_MAX >> 4) ? UINT64_MAX : (value << 4) | static_cast<unsigned>(nibble);
    }
    return value;
  }
  std::optional<std::uint64_t> Digits(std::size_t at, std::uint64_t count) {
    return WideDigits(at, count);
  }

  std::string_view text_;
  ModelImage& image_;
  std::size_t record_ = 0;
  ModelVerdict failure_;
};

// Converts one text both ways; false when the conversion stopped.
bool ConvertAndCompare(std::string_view text, Image& image, ModelImage& model) {
  Output out;
  out.SetLevel(4);  // record traces and start addresses are formatted
  const LoadFailure result = ConvertIntelHex(out, text, image);
  const ModelVerdict expected = ModelConverter(text, model).Run();
  Require(result.Problem == expected.problem, "the verdict is the model's");
  if (result.Failed()) {
    Require(result.Position == expected.position, "a failure is reported where the model finds it");
    Require(result.Position < text.size() || result.Problem == LoadProblem::MissingEndRecord,
            "a failure points into the text, or to its end when the end record is missing");
    return false;
  }
  Require(image.Offset == model.offset, "image offset");
  Require(image.MoreRegions.size() == (model.second ? 1U : 0U), "a second region as the model's");
  if (model.second) {
    const Image& second = image.MoreRegions.front();
    Require(second.Offset == model.second->offset, "second region offset");
    Require(second.Length == model.second->length, "second region length");
    Require(
        std::equal(model.second->bytes.begin(),
                   model.second->bytes.begin() + static_cast<std::ptrdiff_t>(model.second->length),
                   second.Bytes.begin()),
        "every byte of the second region is the model's");
  }
  Require(image.Length == model.length, "image length");
  Require(image.StartAddress == model.start, "start address");
  Require(image.Length <= kImageRegionSize, "the image stays within one region");
  Require(image.Bytes.size() >= image.Length, "the buffer holds the image");
  Require(std::equal(model.bytes.begin(),
                     model.bytes.begin() + static_cast<std::ptrdiff_t>(model.length),
                     image.Bytes.begin()),
          "every image byte is the model's (0xFF where no record wrote)");
  for (std::uint64_t i = 0; i < model.length; ++i) {
    const bool supplied = i < model.file.size() && model.file[i];
    Require(HoldsFileBytes(image, i, i + 1) == supplied, "file bytes are the records' bytes");
  }
  return true;
}

}  // namespace
}  // namespace korvane::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace korvane;
  using namespace korvane::fuzz;
  if (size < 1) return -1;
  const std::uint8_t flags = data[0];
  std::string_view texts(reinterpret_cast<const char*>(data + 1), size - 1);

  Image image;
  ModelImage model;
  if (flags & 0x02) {
    image.Offset = static_cast<std::uint64_t>(flags >> 4) * kImageRegionSize;
    model.offset = image.Offset;
  }
  if (flags & 0x01) {
    std::vector<std::uint8_t> binary(static_cast<std::size_t>(flags >> 2) * 5);
    for (std::size_t i = 0; i < binary.size(); ++i) binary[i] = static_cast<std::uint8_t>(i * 7);
    image.Length = binary.size();
    image.Bytes = binary;
    image.FileBytes.assign(binary.size(), true);
    model.length = binary.size();
    model.bytes = binary;
    model.file.assign(binary.size(), true);
  }

  const std::size_t split = texts.find('\0');
  if (!ConvertAndCompare(texts.substr(0, split), image, model)) return 0;
  if (split != std::string_view::npos) {
    ConvertAndCompare(texts.substr(split + 1), image, model);
  }
  return 0;
}

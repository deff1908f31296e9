// ConvertIntelHex over arbitrary text, checked record by record against a
// plain model of the Intel HEX rules this loader follows (intel_hex.h):
// same verdict, same place, and on success the same image, addresses and
// length, every byte no record supplied still erased and not counted as a
// file byte. Record checksums are checked, and a text must end with its
// end-of-file record.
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

constexpr std::uint64_t kMaxAddress = 0xFFFFFFFF;

// The image as the model sees it: bytes from ImageOffset on.
struct ModelImage {
  std::vector<std::uint8_t> bytes;
  std::uint64_t length = 0;
  std::uint64_t offset = 0;
  std::uint64_t start = 0;
  std::vector<bool> file;  // which bytes a record (or the binary) supplied
};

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
          if (real < image_.offset) return {LoadProblem::DataBelowImage, record_};
          const std::uint64_t begin = real - image_.offset;
          const std::uint64_t end = begin + *length;
          if (end > kImageRegionSize) return {LoadProblem::DataBeyondRegion, record_};
          if (image_.bytes.size() < end) image_.bytes.resize(end, kErasedByte);
          if (image_.file.size() < end) image_.file.resize(end, false);
          image_.length = std::max(image_.length, end);
          for (std::uint64_t i = 0; i < *length; ++i) {
            const std::optional<std::uint64_t> byte = Digits(data + 2 * i, 2);
            if (!byte) return failure_;
            image_.bytes[begin + i] = static_cast<std::uint8_t>(*byte);
            image_.file[begin + i] = true;
          }
          data_seen = true;
          break;
        }
        case 0x01:
          return {};
        case 0x02:
        case 0x04: {
          const std::optional<std::uint64_t> value = WideDigits(data, 2 * *length);
          if (!value) return failure_;
          if (*length == 0) return {LoadProblem::EmptyAddressValue, record_};
          if (*value > kMaxAddress) return {LoadProblem::ValueTooWide, record_};
          const std::uint64_t new_base = *type == 0x02 ? *value * 16 : *value << 16;
          if (new_base > kMaxAddress) return {LoadProblem::ValueTooWide, record_};
          base = new_base;
          if (*type == 0x04) {
            const std::uint64_t region = new_base & kImageRegionMask;
            if (!data_seen) {
              image_.offset = region;
            } else if (region != image_.offset) {
              return {LoadProblem::RegionChange, record_};
            }
          }
          break;
        }
        case 0x03:
        case 0x05: {
          const std::optional<std::uint64_t> value = WideDigits(data, 2 * *length);
          if (!value) return failure_;
          if (*value > kMaxAddress) return {LoadProblem::ValueTooWide, record_};
          image_.start = *type == 0x03 ? (*value >> 16) * 16 + (*value & 0xFFFF) : *value;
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
  const LoadFailure result = ConvertIntelHex(text, image);
  const ModelVerdict expected = ModelConverter(text, model).Run();
  Require(result.Problem == expected.problem, "the verdict is the model's");
  if (result.Failed()) {
    Require(result.Position == expected.position, "a failure is reported where the model finds it");
    Require(result.Position < text.size() || result.Problem == LoadProblem::MissingEndRecord,
            "a failure points into the text, or to its end when the end record is missing");
    return false;
  }
  Require(image.Offset == model.offset, "image offset");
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

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  korvane::SetDebugLevel(4);  // record traces and start addresses are formatted
  return 0;
}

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

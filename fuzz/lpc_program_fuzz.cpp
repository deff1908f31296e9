// Everything an NXP download does after identification (ProgramIdentifiedPart:
// vector checksum, erase, the UU-encoded sector transfer, copy, compare, boot
// bank and go) against a boot ROM whose every answer comes from the fuzz
// input, in arbitrary chunks (see chunked_peer.h): refusals, wrong echoes,
// RESEND, garbage and silence at any point.
//
// Input: one byte, then the boot ROM's script.
//   bits 0-2: the part: LPC1768, LPC1114/302, LPC1343, LPC2148, LPC1857,
//             LPC4357; 6 and 7: LPC1768 and LPC1857 with streamed writes
//             (echo off, a write's groups back to back; the echo-off
//             command and flow control themselves need a real terminal)
//   bit 3: -Verify   bit 4: -wipe   bit 5: -donotstart
//   bits 6-7: the image: 1 KiB; 6 KiB (two sectors); 40 KiB with a start
//             address, each at the start of flash; 300 bytes in RAM at the
//             transfer buffer, with a start address
// LPC8xx parts are left out: their raw transfer switches the port's flow
// control, which needs a real terminal.
//
// Properties: no buffer is overrun (ASan, UBSan), and the download ends
// with success or one of its failure values, never anything else.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "base/debug_output.h"
#include "base/result.h"
#include "os/system_interface.h"
#include "fuzz/chunked_peer.h"
#include "fuzz/fuzz_check.h"
#include "image/image.h"
#include "nxp/operations/lpc_download.h"
#include "nxp/operations/lpcprog.h"
#include "nxp/plan/lpc_part_table.h"
#include "nxp/plan/lpc_ram_map.h"
#include "serial/serial_receive.h"

namespace korvane::fuzz {
namespace {

struct PartId {
  std::uint64_t id;
  std::uint64_t id2;
  bool two_words;
};

constexpr std::array<PartId, 6> kParts = {{
    {0x26013F37, 0, false},  // LPC1768
    {0x2540102B, 0, false},  // LPC1114/302
    {0x3D00002B, 0, false},  // LPC1343
    {0x0402FF25, 0, false},  // LPC2148
    {0xF001D830, 0, true},   // LPC1857
    {0xA001C830, 0, true},   // LPC4357
}};

bool IsDownloadFailure(const Result& result) {
  switch (result.Why()) {
    case Reason::DataEchoWrong:
    case Reason::BlockChecksumRefused:
    case Reason::LastChecksumRefused:
    case Reason::OutOfSectors:
    case Reason::UserAbort:
    case Reason::ImageOutsideFlash:
    case Reason::RamImageOutOfRange:
    case Reason::IspLockImage:
    case Reason::UnbootableImage:
      return true;
    case Reason::CommandRefused:
      switch (result.At()) {
        case Step::Unlock:
        case Step::Prepare:
        case Step::Erase:
        case Step::Write:
        case Step::PrepareCopy:
        case Step::CopyCompare:
        case Step::Go:
        case Step::SetBootBank:
          return true;
        default:
          return false;
      }
    default:
      return false;
  }
}

// Flash starts at 0 but on the LPC18xx/LPC43xx, whose bank A is at 0x1A000000.
std::uint64_t FlashBase(ChipVariant variant) {
  return variant == ChipVariant::Lpc18xx || variant == ChipVariant::Lpc43xx ? 0x1A000000 : 0;
}

void LoadImage(Image& image, unsigned kind, ChipVariant variant) {
  std::size_t length = 1024;
  image.Offset = FlashBase(variant);
  image.AddressFromFile = true;  // linked for these addresses, as a HEX file is
  switch (kind) {
    case 0:
      break;
    case 1:
      length = 6 * 1024;
      break;
    case 2:
      length = 40 * 1024;
      image.StartAddress = image.Offset + 0x101;
      break;
    default:
      length = 300;
      image.Offset = LpcRamBaseOf(variant).value_or(0);
      image.StartAddress = image.Offset + 1;
      break;
  }
  image.Bytes.resize(length);
  for (std::size_t i = 0; i < length; ++i) {
    image.Bytes[i] = static_cast<std::uint8_t>(i * 13 + (i >> 8));
  }
  image.Length = length;
}

}  // namespace
}  // namespace korvane::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace korvane;
  using namespace korvane::fuzz;
  if (size < 1) return -1;
  const std::uint8_t flags = data[0];
  const std::size_t part_bits = flags & 0x07;
  const bool streamed = part_bits >= kParts.size();
  const PartId& id = kParts[streamed ? (part_bits == kParts.size() ? 0 : 4) : part_bits];

  ChunkedPeer rom(std::span(data + 1, size - 1));
  PeerPort peer_port(rom, rom.PortFd());
  peer_port.out.SetLevel(0);
  DownloadOptions options;
  options.VerifyFlash = (flags & 0x08) != 0;
  options.WipeDevice = (flags & 0x10) != 0;
  options.NoStart = (flags & 0x20) != 0;
  Image image;
  TargetLines lines{rom, TargetLineOptions{}};
  RunFacts facts;
  LpcDownload download(options, image, peer_port.port, lines, facts);
  download.Link.EchoOff = streamed;
  download.DetectedPart =
      id.two_words ? SearchLpcPartByIds(id.id, id.id2) : SearchLpcPartById(id.id);
  Require(download.DetectedPart != nullptr, "the chosen parts are in the table");
  const ChipVariant variant = download.DetectedPart->Variant;
  LoadImage(image, flags >> 6, variant);

  const Result result = ProgramIdentifiedPart(download);
  Require(!result.Failed() || IsDownloadFailure(result),
          "programming ends in success or one of its failures");
  return 0;
}

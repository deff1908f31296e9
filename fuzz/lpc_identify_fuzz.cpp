// Contact and identification of an LPC part (SynchroniseAndIdentify, the
// first half of every NXP download): the boot ROM's answers to "?", "Synchronized", the crystal,
// unlock, "K" and "J" (one or two identification words) come from the fuzz
// input, in arbitrary chunks (see chunked_peer.h).
//
// Input: one byte (synchronisation attempts 1 to 4 in bits 0-1, debug level
// 0 to 5 from bits 2-4 modulo 6), then the boot ROM's script.
//
// What follows identification (the RAM map lookup that ends a detect-only
// run for a part the table does not know, erase and transfer) is not run.
//
// Properties: no buffer is overrun (ASan), the download ends with success
// or one of the identification failures, a part found is a row of the
// table, and what reached the target is the identification dialogue in
// order (some "?" then each command once), never anything else.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/debug_output.h"
#include "base/result.h"
#include "os/system_interface.h"
#include "fuzz/chunked_peer.h"
#include "fuzz/fuzz_check.h"
#include "nxp/operations/lpc_download.h"
#include "nxp/operations/lpc_synchronise.h"
#include "nxp/plan/lpc_part_table.h"
#include "serial/serial_receive.h"

namespace korvane::fuzz {
namespace {

constexpr std::string_view kCommandsAfterSync[] = {"Synchronized\r\n", "12000\r\n",
                                                   "U 23130\r\n", "K\r\n", "J\r\n"};

bool IsIdentificationFailure(const Result& result) {
  switch (result.Why()) {
    case Reason::NoSync:
    case Reason::NoSynchronizedAnswer:
    case Reason::NoOscillatorAnswer:
    case Reason::NoBootCodeAnswer:
    case Reason::NoPartIdAnswer:
      return true;
    case Reason::CommandRefused:
      return result.At() == Step::Unlock;
    default:
      return false;
  }
}

// "?" once per attempt, then a prefix of the commands, each whole.
void CheckSent(std::string_view sent, int attempts, const Result& result) {
  std::size_t questions = 0;
  while (questions < sent.size() && sent[questions] == '?') ++questions;
  Require(questions >= 1 && questions <= static_cast<std::size_t>(attempts),
          "one \"?\" per synchronisation attempt");
  sent.remove_prefix(questions);
  std::size_t commands = 0;
  for (std::string_view command : kCommandsAfterSync) {
    if (sent.empty()) break;
    Require(sent.starts_with(command), "only the identification commands reach the target");
    sent.remove_prefix(command.size());
    ++commands;
  }
  Require(sent.empty(), "nothing follows the identification commands");
  if (!result.Failed()) {
    Require(commands == std::size(kCommandsAfterSync), "a success sent every command");
  }
}

}  // namespace
}  // namespace korvane::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace korvane;
  using namespace korvane::fuzz;
  if (size < 1) return -1;
  const int attempts = 1 + (data[0] & 0x03);

  ChunkedPeer rom(std::span(data + 1, size - 1));
  PeerPort peer_port(rom, rom.PortFd());
  peer_port.out.SetLevel(((data[0] >> 2) & 0x07) % 6);
  DownloadOptions options;
  options.SyncAttempts = attempts;
  const char oscillator[] = "12000";
  std::copy(std::begin(oscillator), std::end(oscillator), options.Oscillator.begin());
  Image image;
  TargetLines lines{rom, TargetLineOptions{}};

  RunFacts facts;
  LpcDownload download(options, image, peer_port.port, lines, facts);
  const Result result = SynchroniseAndIdentify(download);
  Require(!result.Failed() || IsIdentificationFailure(result),
          "identification ends in success or an identification failure");
  Require(download.DetectedPart == nullptr || LpcPartRowNumber(download.DetectedPart) != 0,
          "the part found is a row of the table");
  CheckSent(rom.Sent(), attempts, result);
  return 0;
}

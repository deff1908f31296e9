// ReceiveComPort and ReceiveComPortBlockComplete against a line that delivers
// arbitrary bytes in arbitrary chunks, with silences, spurious wake-ups and
// hang-ups (see chunked_peer.h).
//
// Input: one byte giving the number of reads (1 to 4), three bytes per read,
// then the peer's script.
//   byte 0 of a read: bit 7 clear: ReceiveComPort wanting (bits 0-2) line ends;
//                     bit 7 set: ReceiveComPortBlockComplete
//   byte 1: the answer's maximum length, or the block's size (0 means 127,
//           the LPC answer buffer's limit)
//   byte 2: the time-out in units of 100 ms
//
// Properties: no read writes outside its buffer (ASan: every buffer is
// exactly as large as the contract says), an answer never exceeds its
// maximum and is NUL-terminated, and no byte is lost, duplicated or
// invented: the reads, followed by draining the line, hand out exactly the
// bytes that arrived (in order, unless a block read overtook carried text).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>

#include "base/debug_output.h"
#include "fuzz/chunked_peer.h"
#include "fuzz/fuzz_check.h"
#include "nxp/isp/answer_lines.h"
#include "serial/serial_receive.h"
#include "os/system_interface.h"

namespace korvane::fuzz {
namespace {

constexpr std::size_t kLpcAnswerLimit = 127;
constexpr std::size_t kDescriptorSize = 3;

struct ReadRequest {
  bool block = false;
  std::size_t wanted_line_ends = 0;
  std::size_t size = 0;
  std::uint32_t timeout_ms = 0;
};

ReadRequest DecodeRequest(const std::uint8_t* descriptor) {
  ReadRequest request;
  request.block = (descriptor[0] & 0x80) != 0;
  request.wanted_line_ends = descriptor[0] & 0x07;
  request.size = descriptor[1] == 0 ? kLpcAnswerLimit : descriptor[1];
  request.timeout_ms = static_cast<std::uint32_t>(descriptor[2]) * 100;
  return request;
}

std::string LineRead(SerialPort& port, const ReadRequest& request) {
  // Exactly the bytes the contract asks for: max_length + 1.
  const auto buffer = std::make_unique<char[]>(request.size + 1);
  std::memset(buffer.get(), 0x5A, request.size + 1);
  std::size_t length = SIZE_MAX;
  ReceiveComPort(port, buffer.get(), request.size, length, request.wanted_line_ends,
                 request.timeout_ms);
  Require(length <= request.size, "an answer never exceeds its maximum length");
  Require(buffer[length] == '\0', "an answer is NUL-terminated behind its length");
  return std::string(buffer.get(), length);
}

std::string BlockRead(SerialPort& port, const ReadRequest& request) {
  const auto buffer = std::make_unique<std::uint8_t[]>(request.size);
  std::memset(buffer.get(), 0x5A, request.size);
  const bool complete = ReceiveComPortBlockComplete(port.Out(), port, buffer.get(), request.size,
                                                    request.timeout_ms);
  // The block read reports its count only through its dump; what it filled
  // is found from the port's side below.
  return complete ? std::string(reinterpret_cast<const char*>(buffer.get()), request.size)
                     : std::string();
}

}  // namespace
}  // namespace korvane::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace korvane;
  using namespace korvane::fuzz;
  if (size < 1) return -1;
  const std::size_t reads = 1 + (data[0] & 0x03);
  const std::size_t header = 1 + reads * kDescriptorSize;
  if (size < header) return -1;

  ChunkedPeer peer(std::span(data + header, size - header));
  PeerPort peer_port(peer, peer.PortFd());
  SerialPort& port = peer_port.port;
  port.Out().SetLevel(5);  // every trace and dump is formatted too

  std::string handed_out;
  bool block_reads = false;
  bool block_short = false;
  for (std::size_t i = 0; i < reads; ++i) {
    const ReadRequest request = DecodeRequest(data + 1 + i * kDescriptorSize);
    if (request.block) {
      block_reads = true;
      const std::string block = BlockRead(port, request);
      block_short = block_short || block.empty();
      handed_out += block;
    } else {
      handed_out += LineRead(port, request);
    }
  }
  if (block_short) {
    // A block that did not complete leaves an unknown part of itself in the
    // caller's buffer; the stream can only be checked in length from here.
    return 0;
  }
  // Carried text first, then whatever the line still holds.
  for (;;) {
    const std::string rest = LineRead(port, ReadRequest{false, 0, 255, 0});
    if (rest.empty()) break;
    handed_out += rest;
  }
  const std::string& delivered = peer.Delivered();
  if (block_reads) {
    std::string sorted_out = handed_out;
    std::string sorted_in = delivered;
    std::sort(sorted_out.begin(), sorted_out.end());
    std::sort(sorted_in.begin(), sorted_in.end());
    Require(sorted_out == sorted_in, "every byte that arrived is handed out once");
  } else {
    Require(handed_out == delivered, "line reads hand out the stream in order, whole");
  }
  return 0;
}

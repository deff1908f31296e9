/*
 * Turns the ROM's incoming bytes into lines and produces their echo. Take collects bytes until CR
 * or LF and echoes each one at once when timing is kAsReceived; TakeLine then hands over the
 * finished line. With kAtLineEnd, Take stays silent and the caller puts EchoAtLineEnd or
 * DataEchoAtLineEnd in front of its answer. Echoes of data lines and of raw data bytes share one
 * fault counter.
 */
#include "sim/lpc_line_reader.h"

#include <utility>

namespace korvane::sim {
namespace {

// The ROM's command line buffer; longer lines are cut and refused. (?)
constexpr std::size_t kMaxLineLength = 100;
constexpr std::uint8_t kEscape = 0x1B;
constexpr std::uint8_t kXon = 0x11;
constexpr std::uint8_t kXoff = 0x13;

}  // namespace

LpcLineReader::LpcLineReader(const FaultPlan& faults, Transcript& transcript, AnswerSink& sink)
    : faults_(faults), transcript_(transcript), sink_(sink) {}

void LpcLineReader::BeginSession() {
  Reset();
  // The count is zeroed only here and not in Reset, so the fault hits the Nth data echo of the
  // whole session, however many resets come in between.
  data_echoes_ = 0;
}

void LpcLineReader::Reset() {
  Clear();
  after_cr_ = false;
  echo_on_ = true;
  corrupt_line_echo_ = false;
}

void LpcLineReader::Clear() {
  line_.clear();
  overlong_ = false;
}

bool LpcLineReader::TakesLfOfCrLf(std::uint8_t byte) {
  // Every call clears the flag, so only the byte straight after a CR can be taken; any other byte
  // there is left to the caller.
  return std::exchange(after_cr_, false) && byte == '\n';
}

LpcLineReader::Input LpcLineReader::Take(std::uint8_t byte, LineKind kind) {
  if (byte == kEscape) {
    // ESC aborts the command in progress and whatever was typed so far.
    Clear();
    return Input::kEscape;
  }
  if (byte == kXon || byte == kXoff) return Input::kNothing;
  if (byte == '\r' || byte == '\n') {
    after_cr_ = byte == '\r';
    if (line_.empty() && !overlong_) return Input::kNothing;  // extra line ends are ignored
    if (EchoesAsReceived(kind)) EchoLineEnd();
    completed_ = {std::move(line_), overlong_};
    Clear();
    return Input::kLine;
  }
  // Bytes past the 100-character buffer are neither echoed nor stored; only the overlong flag
  // records them, and it travels with the completed line.
  if (line_.size() < kMaxLineLength) {
    if (EchoesAsReceived(kind)) EchoCharacter(byte, kind);
    line_.push_back(static_cast<char>(byte));
  } else {
    overlong_ = true;
  }
  return Input::kNothing;
}

LpcLineReader::Line LpcLineReader::TakeLine() { return std::exchange(completed_, {}); }

bool LpcLineReader::NextDataEchoCorrupted() {
  // Data echoes are counted from 1, and this fires when the count reaches corrupt_echo, so a
  // corrupt_echo of 3 garbles the third; a value of 0 disables the fault and leaves the count
  // untouched.
  return faults_.corrupt_echo != 0 && ++data_echoes_ == faults_.corrupt_echo;
}

void LpcLineReader::RecordCorruptedEcho(const char* what) {
  transcript_.Record("fault", std::string("corrupted echo of data ") + what + " " +
                                  std::to_string(faults_.corrupt_echo));
}

void LpcLineReader::EchoCharacter(std::uint8_t byte, LineKind kind) {
  if (line_.empty()) {
    // A data line begins: it may be the one whose echo the fault garbles.
    corrupt_line_echo_ = kind == LineKind::kDataLine && NextDataEchoCorrupted();
  }
  char echoed = static_cast<char>(byte);
  // The fault flips the low bit of the line's second character, and only once per line.
  if (corrupt_line_echo_ && line_.size() == 1) {
    echoed = static_cast<char>(byte ^ 0x01);
    corrupt_line_echo_ = false;
    RecordCorruptedEcho("line");
  }
  sink_.Echo(std::string_view(&echoed, 1));
}

void LpcLineReader::EchoLineEnd() {
  std::string end = "\r\n";
  if (std::exchange(corrupt_line_echo_, false)) {
    // A line of one character: its line end takes the fault.
    end[0] = static_cast<char>(end[0] ^ 0x01);
    RecordCorruptedEcho("line");
  }
  sink_.Echo(end);
}

std::string LpcLineReader::EchoAtLineEnd(const std::string& line) const {
  if (!echo_on_ || timing_ == EchoTiming::kAsReceived) return {};
  return line + "\r\n";
}

std::string LpcLineReader::DataEchoAtLineEnd(const std::string& line) {
  if (!echo_on_ || timing_ == EchoTiming::kAsReceived) return {};
  std::string echoed = line;
  if (NextDataEchoCorrupted()) {
    const std::size_t at = echoed.size() > 1 ? 1 : 0;
    echoed[at] = static_cast<char>(echoed[at] ^ 0x01);
    RecordCorruptedEcho("line");
  }
  return echoed + "\r\n";
}

std::optional<char> LpcLineReader::RawDataEcho(std::uint8_t byte) {
  if (!echo_on_) return std::nullopt;
  char echoed = static_cast<char>(byte);
  if (NextDataEchoCorrupted()) {
    echoed = static_cast<char>(byte ^ 0x01);
    RecordCorruptedEcho("byte");
  }
  return echoed;
}

}  // namespace korvane::sim

// What the boot ROM sends in answer to one command, taken in the pieces the
// caller needs: exact byte counts (an echo with its result code, raw data)
// or lines. The port's line reads hand over everything up to the last line
// end that came, several lines at once when they arrive together; a read
// command's data and the result lines of the blank check and serial number
// commands are read one line at a time here instead.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "nxp/isp/isp_exchange.h"
#include "serial/serial_port.h"

namespace korvane {

class AnswerStream {
 public:
  // Takes over text the port carried from earlier reads; gives back what
  // this stream did not use when it ends.
  explicit AnswerStream(SerialPort& port);
  ~AnswerStream();
  AnswerStream(const AnswerStream&) = delete;
  AnswerStream& operator=(const AnswerStream&) = delete;

  // `count` bytes, or fewer when the target fell silent for five seconds.
  std::string Exact(std::size_t count);

  // One line without its line end (CR LF, or LF alone; empty lines are
  // skipped); empty when the target fell silent before a line end.
  std::string Line();

  // The same, past the host's own "OK" or "RESEND" lines should the target
  // send them back: with echo on, a boot ROM may echo the acknowledge a
  // host gives a read's checksum line, or may not (the manuals do not say),
  // so what comes after a read may begin with it.
  std::string ExactAfterAcknowledges(std::size_t count);
  std::string LineAfterAcknowledges();

 private:
  std::size_t Available() const { return pending_.size() - taken_; }
  std::string Take(std::size_t count);
  bool Fill();

  SerialPort& port_;
  std::string pending_;
  std::size_t taken_ = 0;
};

// Sends `command` (ending in CR LF) and reads its echo and result code,
// past an echoed read acknowledge (LineAfterAcknowledges). The
// code, or kNoResultCode when the echo or a code line did not come. With a
// code other than 0, `answer` holds the echo and the code as
// GetAndReportErrorNumber reads them.
std::uint8_t SendCommand(SerialPort& port, AnswerStream& stream, const std::string& command,
                         LpcAnswerBuffer& answer);

}  // namespace korvane

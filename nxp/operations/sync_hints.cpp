/*
 * Hint texts for failed first exchanges with the boot ROM, plus a check for an answer that comes
 * behind a reflection. PrintNoSyncHint chooses its wording by whether the lines are driven through
 * control lines or GPIO pins.
 */
#include "nxp/operations/sync_hints.h"

#include "base/debug_output.h"

namespace korvane {

void PrintNoSyncHint(Output& out, const TargetLineOptions& lines) {
  const bool driven = lines.ControlLines || lines.GpioPins();
  // The boot ROM answers "?" only when its ISP pin was low as it left reset.
  out.Printf(1,
              "Hint: check the wiring (TX and RX crossed: host TX to target RX), that the target "
              "starts its boot loader (ISP pin low at reset%s) and the baud rate (try 9600 or "
              "115200)\n",
              driven ? "; check the reset and ISP wiring of -control or -gpiorst/-gpioisp"
                     : ": hold it low while resetting, or let korvane do it with -control or "
                       "-gpiorst<n> -gpioisp<n>");
}

void PrintFullDuplexHint(Output& out) {
  out.Printf(1,
              "Hint: korvane's own bytes did not come back as sent; if the line is full-duplex "
              "(separate TX and RX wires), run without -halfduplex\n");
}

bool AnswerFollowsReflection(std::string_view answer, std::string_view sent,
                             std::string_view expected) {
  // The answer must be strictly longer than the sent bytes and begin with them; an empty `sent`
  // never counts.
  if (sent.empty() || answer.size() <= sent.size() || answer.substr(0, sent.size()) != sent) {
    return false;
  }
  const std::string_view behind = answer.substr(sent.size());
  // Example: sent "?", answer "?Synch" and expected "Synchronized" leave "Synch", a prefix of
  // expected, so the result is true.
  return expected.substr(0, behind.size()) == behind;
}

void PrintHalfDuplexHint(Output& out) {
  out.Printf(1,
              "Hint: the answer came behind a copy of korvane's own bytes: the line seems to be "
              "half-duplex (one wire, K-Line); try -halfduplex\n");
}

}  // namespace korvane

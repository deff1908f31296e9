// What to tell the user when the first exchanges with the boot ROM fail for
// a reason on the host's side that the user can fix: wiring, boot-loader
// entry, baud rate, or a half-duplex setting that does not fit the line.
#pragma once

#include <string_view>

#include "base/debug_output.h"
#include "base/run_options.h"

namespace korvane {

// After the last unanswered synchronisation attempt.
void PrintNoSyncHint(Output& out, const TargetLineOptions& lines);

// After an exchange on a "-halfduplex" line whose reflection never came or
// came wrong: the line may well be full-duplex.
void PrintFullDuplexHint(Output& out);

// True when `answer` (line ends normalised) is a copy of what was `sent`
// followed by the start of the `expected` answer: the line reflects the
// host's own bytes, as a half-duplex line does.
bool AnswerFollowsReflection(std::string_view answer, std::string_view sent,
                             std::string_view expected);

// After an answer found behind a reflection on a line used without
// "-halfduplex".
void PrintHalfDuplexHint(Output& out);

}  // namespace korvane

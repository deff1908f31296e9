// Half-duplex lines ("-halfduplex"): on one-wire and K-Line adapters every
// byte the host sends comes back on its own receive line. The send layer
// takes each block's reflection off the line again, so that every protocol
// step sees only the target's bytes, in the order a full-duplex line would
// have delivered them.
#pragma once

#include <cstddef>
#include <span>

namespace korvane {

struct SerialPort;


// Before a block goes out on `port`: target bytes that have arrived but not
// been read yet are set aside in its line.
void SetAsideWaitingInput(SerialPort& port);

// After a block has gone out: reads back exactly the bytes of `sent` (each
// wait at most 0.5 s) and drops them. A reflection that differs or comes
// short is a line fault: it is reported at level 1, whatever else the line
// still brings for this block (the target's answer included) is discarded
// once the line falls quiet, and the next receive returns nothing, so the
// protocol step fails as it does on a wrong answer.
void DropReflection(SerialPort& port, std::span<const std::byte> sent);

}  // namespace korvane

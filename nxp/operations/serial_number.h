// "-serialnumber": the read-serial-number command ("N") answers CMD_SUCCESS
// and four decimal words. The older ARM7 parts (LPC2119/2129/2292/2294 and
// LPC23xx/24xx) have no such command; a boot ROM that answers it as an
// unknown command has none either.
#pragma once

#include "base/result.h"
#include "nxp/isp/isp_exchange.h"
#include "nxp/plan/lpc_part_table.h"
#include "record/run_facts.h"
#include "serial/serial_port.h"

namespace korvane {

// True for the parts whose boot ROM is known to lack "N".
bool LacksSerialNumberCommand(const LpcPartEntry& part);

// Reads the serial number for the result record, printing nothing but at
// level 3 and up, and notes it (record/run_facts.h). Nothing for a part
// without the command; a refusal or a broken answer is not the run's
// failure, the record then only lacks the number.
void NoteSerialNumberOf(IspLink& link, const LpcPartEntry& part, RunFacts& facts);

// Prints the serial number, or that the part has none; fails with the
// refusal of the command or a broken answer (Step::SerialNumber).
Result PrintSerialNumber(IspLink& link, const LpcPartEntry& part, RunFacts& facts);

}  // namespace korvane

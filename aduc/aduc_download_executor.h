// Carries an ADuC70xx download plan out on the port: the mass erase, the
// write packets, the verify packets and the run packet, as planned. Every
// decision was made by the plan; this only talks to the loader and reports.
#pragma once

#include "aduc/aduc_download_plan.h"
#include "base/result.h"
#include "record/run_facts.h"
#include "serial/serial_port.h"

namespace korvane {

// Statuses: 255 a packet refused three times, 41 a packet not answered, 42
// a verify packet refused, 30 the port gone. What it does goes into `facts`.
Result CarryOutAducDownload(const AducDownloadPlan& plan, SerialPort& port, RunFacts& facts);

}  // namespace korvane

// The Analog Devices ADuC70xx serial download loader (AN-724): sync with its
// identification, then the plan made for the identified part
// (aduc/aduc_download_plan.h: every refusal before the erase), then the
// plan carried out: mass erase, the image in 250-byte write packets,
// optionally verified with verify packets, then the run packet that starts
// the code.
#pragma once

#include <cstdint>
#include <span>

#include "base/debug_output.h"
#include "base/result.h"
#include "base/run_options.h"
#include "image/image.h"
#include "record/run_facts.h"
#include "serial/serial_port.h"

namespace korvane {

// Synchronises, plans the download for the identified part, erases the
// flash, writes the image, verifies it with -Verify and starts it unless
// -donotstart; with DetectOnly it only synchronises and prints the loader's
// identification. Statuses: 4 no answer to the sync, 43 a part korvane does
// not know, 40 an image larger than the part's flash (both before the
// erase), 255 a packet refused three times, 41 a packet not answered, 42 a
// verify packet refused, 30 the port gone. What it learns and does goes into
// `facts` for the result record.
Result AnalogDevicesDownload(const DownloadOptions& options, const Image& image, SerialPort& port,
                             RunFacts& facts);

// Prints, once, what the options given mean for an ADuC70xx download that
// they do not do as they do for an LPC part.
void WarnAboutOptionsForAduc(Output& out, const DownloadOptions& options);

}  // namespace korvane

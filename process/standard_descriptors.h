// Scripts, cron jobs and CI runners may start the program with standard
// input, output or error closed. The next open() would then take that
// number: the serial port could become descriptor 0 and be taken for the
// keyboard (its settings changed by the console code, its bytes eaten as
// keys), or diagnostics could land on the wire.
#pragma once

namespace korvane {

// Opens /dev/null in place of every closed descriptor among 0, 1 and 2.
// Call first thing in main(), before anything opens a file.
void EnsureStandardDescriptorsOpen();

}  // namespace korvane

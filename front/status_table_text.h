// The exit-status table (base/exit_status_table.h) as the three documents
// show it: the `--help` text, the README's Markdown table and the manual
// page's EXIT STATUS section. tools/update-status-tables writes the last two
// into their files.
#pragma once

#include <string>
#include <vector>

namespace korvane {

// One status and every case that produces it, in the table's words.
struct StatusRow {
  std::string Status;  // "0", "128+n"
  std::vector<std::string> Cases;
};

[[nodiscard]] std::vector<StatusRow> StatusRows();

// "Exit status:" and one entry per status, wrapped to 78 columns.
[[nodiscard]] std::string StatusTableHelpText();
// A Markdown table: | Status | Cases |.
[[nodiscard]] std::string StatusTableMarkdown();
// .TP entries for the manual page, hyphens escaped.
[[nodiscard]] std::string StatusTableMan();

}  // namespace korvane

// Prints the exit-status table (base/exit_status_table.h) as a document
// shows it, for tools/update-status-tables:
//   korvane-status-table markdown|man|help
#include <cstdio>
#include <string>
#include <string_view>

#include "front/status_table_text.h"

int main(int argc, char* argv[]) {
  const std::string_view format = argc == 2 ? argv[1] : "";
  std::string text;
  if (format == "markdown") {
    text = korvane::StatusTableMarkdown();
  } else if (format == "man") {
    text = korvane::StatusTableMan();
  } else if (format == "help") {
    text = korvane::StatusTableHelpText();
  } else {
    std::fputs("usage: korvane-status-table markdown|man|help\n", stderr);
    return 2;
  }
  std::fputs(text.c_str(), stdout);
  return 0;
}

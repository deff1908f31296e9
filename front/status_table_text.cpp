/*
 * Turns the exit-status cases, the ports' notes and the boot ROM's result codes into rows, one per
 * status, and renders those rows as wrapped help text, a Markdown table and roff tagged
 * paragraphs. Each renderer calls StatusRows itself, so the three documents list the same rows in
 * the same order.
 */
#include "front/status_table_text.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "base/exit_status_table.h"
#include "serial/port_texts.h"

namespace korvane {

namespace {

// Every note the ports add names a case of the table.
constexpr bool EveryPortNoteNamesACase() {
  for (const PortStatusNote& note : kPortStatusNotes) {
    bool found = false;
    for (const StatusCase& entry : kStatusCases) found = found || entry.Name == note.Name;
    if (!found) return false;
  }
  return true;
}
// StatusRows would silently drop a note whose name matches no case, so the build fails instead.
static_assert(EveryPortNoteNamesACase());

constexpr std::size_t kHelpWidth = 78;
constexpr std::size_t kHelpIndent = 9;  // "  status " column

// Called only with a code below kBootRomCodeNames.size(). Its opening words are the prefix
// StatusRows matches when it attaches notes, so change both together.
std::string BootRomCodeText(std::size_t code) {
  return "LPC: the boot ROM refused a command with result code " + std::to_string(code) + ", " +
         std::string(kBootRomCodeNames[code]);
}

// Lets a code and a case of the same number share one row. The returned reference lasts only until
// the next push_back.
StatusRow& RowFor(std::vector<StatusRow>& rows, const std::string& status) {
  for (StatusRow& row : rows) {
    if (row.Status == status) return row;
  }
  rows.push_back(StatusRow{status, {}});
  return rows.back();
}

std::string StatusLabel(int status) {
  return status == kSignalStatusRow ? std::string("128+n") : std::to_string(status);
}

// Words of `text` wrapped into lines of `width` after `indent` spaces; the
// first line's indent is the caller's.
void AppendWrapped(std::string& out, std::string_view text, std::size_t first_column) {
  std::size_t column = first_column;
  bool first_word = true;
  while (!text.empty()) {
    const std::size_t space = text.find(' ');
    const std::string_view word = text.substr(0, space);
    text = space == std::string_view::npos ? std::string_view{} : text.substr(space + 1);
    // At column 75 the word "code" needs 75 + 1 + 4 = 80 > 78, so it moves to a new line indented
    // to column 9 and leaves the column at 13. The first word never moves.
    if (!first_word && column + 1 + word.size() > kHelpWidth) {
      out += '\n';
      out.append(kHelpIndent, ' ');
      column = kHelpIndent;
    } else if (!first_word) {
      out += ' ';
      ++column;
    }
    out.append(word);
    column += word.size();
    first_word = false;
  }
}

// roff would read '-' as a hyphen, a backslash as an escape, and a line opening with '.' or a
// quote as a request. The sequences \-, \e and the zero-width \& keep them as text.
std::string ManEscaped(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c == '-') {
      out += "\\-";
    } else if (c == '\\') {
      out += "\\e";
    } else {
      out += c;
    }
  }
  if (!out.empty() && (out.front() == '.' || out.front() == '\'')) {
    out.insert(0, "\\&");
  }
  return out;
}

}  // namespace

std::vector<StatusRow> StatusRows() {
  std::vector<StatusRow> rows;
  // Rows in status order: the table's own cases with the boot ROM's codes of
  // the same number merged in.
  std::size_t code = 1;
  // Because code starts at 1, entry 0 never gets a row. With codes 1 to 3 and cases 2 and 5: case
  // 2 first adds code 1 as row "1", then opens row "2". Case 5 puts code 2 behind that case in row
  // "2" and code 3 in a new row "3".
  auto add_codes_below = [&](int status) {
    for (; code < kBootRomCodeNames.size() && static_cast<int>(code) < status; ++code) {
      RowFor(rows, std::to_string(code)).Cases.push_back(BootRomCodeText(code));
    }
  };
  for (const StatusCase& entry : kStatusCases) {
    add_codes_below(entry.Status);
    StatusRow& row = RowFor(rows, StatusLabel(entry.Status));
    std::string text(entry.Text);
    for (const PortStatusNote& note : kPortStatusNotes) {
      // Port notes are appended directly, with no separator added.
      if (note.Name == entry.Name) text.append(note.Text);
    }
    row.Cases.push_back(std::move(text));
  }
  add_codes_below(static_cast<int>(kBootRomCodeNames.size()));
  for (const BootRomCodeCase& note : kBootRomCodeNotes) {
    for (std::string& text : RowFor(rows, std::to_string(note.Status)).Cases) {
      if (text.starts_with("LPC: the boot ROM refused")) {
        text.append(" (").append(note.Text).append(")");
      }
    }
  }
  return rows;
}

std::string StatusTableHelpText() {
  std::string out = "Exit status:\n";
  for (const StatusRow& row : StatusRows()) {
    bool first = true;
    for (const std::string& text : row.Cases) {
      // Only a row's first case shows the label, padded or cut to seven columns, so "128+n"
      // becomes "  128+n  " and every text starts at column 9.
      std::string label = first ? row.Status : std::string();
      label.resize(kHelpIndent - 2, ' ');
      out += "  " + label;
      AppendWrapped(out, text, kHelpIndent);
      out += '\n';
      first = false;
    }
  }
  return out;
}

std::string StatusTableMarkdown() {
  std::string out = "| Status | Cases |\n|---|---|\n";
  for (const StatusRow& row : StatusRows()) {
    out += "| " + row.Status + " | ";
    for (std::size_t i = 0; i < row.Cases.size(); ++i) {
      if (i != 0) out += "<br>";
      for (const char c : row.Cases[i]) {
        // A '|' is escaped so it cannot end the cell, and '<', '*' and '_' so they are not read as
        // HTML or emphasis. All cases of a status share one cell, split by <br>.
        if (c == '|' || c == '<' || c == '*' || c == '_') out += '\\';
        out += c;
      }
    }
    out += " |\n";
  }
  return out;
}

std::string StatusTableMan() {
  std::string out;
  for (const StatusRow& row : StatusRows()) {
    // .TP makes the bold status the tag of a paragraph; .br breaks the line between cases of one
    // status.
    out += ".TP\n.B " + row.Status + "\n";
    for (std::size_t i = 0; i < row.Cases.size(); ++i) {
      if (i != 0) out += ".br\n";
      out += ManEscaped(row.Cases[i]) + "\n";
    }
  }
  return out;
}

}  // namespace korvane

// Journals of the league steps: a small text file that says how far a step
// got, so that a run killed in the middle is finished by the next run
// instead of being done again. One line per fact, fields separated by one
// blank (a path, which may hold blanks, comes last). A line is appended with
// one write, so a kill leaves it whole or absent; a line cut short (a full
// disk) is cut back off, and one a power cut tore stays a line of its own
// that says nothing known.
//
// The journals are this BBS's own files: nothing of them travels.
#pragma once

#include <string>
#include <vector>

namespace league::detail {

// Makes a new journal holding `lines`, written whole under a temporary name
// and renamed into place (on the disk before it is there). False when it
// cannot be written (*why says why).
bool create_journal(const std::string& path, const std::vector<std::string>& lines, std::string* why);

// The whole lines of a journal; false when there is none.
bool read_journal(const std::string& path, std::vector<std::string>* lines);

// Appends one line. `durable`: on the disk before this returns. False (the
// journal as it was) when it could not be written.
bool append_journal(const std::string& path, const std::string& line, bool durable);

// The blank-separated fields of a line; the last one, with `rest`, takes
// the rest of the line (a path).
std::vector<std::string> journal_fields(const std::string& line, size_t rest_from = 0);

}  // namespace league::detail

// Command lines for od_spawn, split the way the DOS command shell would,
// without ever handing them to a shell.
#pragma once

#include <string>
#include <vector>

namespace od {

struct SpawnCommand {
  std::vector<std::string> words;  // program first, then its arguments
  bool discard_output = false;     // ">NUL" was given
};

// Splits at blanks; double quotes group (and are removed). ">NUL" (any case,
// also as "> NUL") asks for the output to be discarded and is not an argument.
SpawnCommand split_command_line(const std::string& line);

// The shell's COPY: copies source over target, or into target when it is a
// folder. False when it could not (a missing source, a file onto itself).
bool copy_file(const std::string& source, const std::string& target);

}  // namespace od

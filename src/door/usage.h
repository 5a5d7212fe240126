// What the program says about itself at the command line: its usage and its
// version, asked for with --help or --version (and their short forms)
// before anything else happens, without a drop file.
#pragma once

#include <string>

namespace door {

enum class InformationRequest { kNone, kHelp, kVersion };

// --help, -h, -? (or /h, /?) ask for the usage; --version or -V (/V) for the
// version. Help wins when both are given. Values of -N and -D never count.
InformationRequest information_request(const std::string& command_line);

// The usage: the lines the door has always shown, then every mode word and
// every switch.
std::string usage_text();
// The program's title, its version text and its notice, one a line.
std::string version_text();

}  // namespace door

// PKUNZIP.EXE's run as a function: the program's main calls it, and so can
// a test that extracts in its own process.
#pragma once

#include <string>
#include <vector>

namespace ziptool {

// Runs PKUNZIP.EXE on the words after the program name; returns its exit code.
int pkunzip_main(const std::vector<std::string>& words);

}  // namespace ziptool

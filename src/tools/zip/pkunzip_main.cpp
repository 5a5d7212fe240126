/*
 * Passes the arguments after the program name to ziptool::pkunzip_main and returns its exit code.
 */
#include <string>
#include <vector>

#include "tools/zip/pkunzip.h"

int main(int argc, char** argv) {
  std::vector<std::string> words(argv + (argc > 0 ? 1 : 0), argv + argc);
  return ziptool::pkunzip_main(words);
}

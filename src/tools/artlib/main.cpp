// ARTLIB: builds, lists and extracts the door's screen libraries.
#include <iostream>
#include <string>
#include <vector>

#include "tools/artlib/artlib.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return artlib::run(args, std::cout, std::cerr);
}

// A child program for the Win32 platform tests:
//   tw_win32_child args <file> <arg>...   writes the arguments it was given to <file>,
//                                          each as <length>:<bytes>\n
//   tw_win32_child hold <path> <ms>       holds <path> open exclusively for <ms>
//                                          (<path>.HELD exists meanwhile)
//   tw_win32_child exit <code>            ends with that exit code
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/platform.h"

int main(int argc, char** argv) {
  if (argc >= 3 && std::strcmp(argv[1], "args") == 0) {
    FILE* f = std::fopen(argv[2], "wb");
    if (!f) return 2;
    for (int i = 3; i < argc; ++i) std::fprintf(f, "%zu:%s\n", std::strlen(argv[i]), argv[i]);
    return std::fclose(f) == 0 ? 0 : 2;
  }
  if (argc == 4 && std::strcmp(argv[1], "hold") == 0) {
    int h = plat::open_shared(argv[2], plat::kReadWrite | plat::kCreate, plat::Share::kExclusive, nullptr);
    if (h < 0) return 3;
    std::string marker = std::string(argv[2]) + ".HELD";
    if (FILE* f = std::fopen(marker.c_str(), "wb")) std::fclose(f);
    plat::sleep_ms(std::atoi(argv[3]));
    plat::remove_file(marker);
    plat::close_handle(h);
    return 0;
  }
  if (argc == 3 && std::strcmp(argv[1], "exit") == 0) return std::atoi(argv[2]);
  return 1;
}

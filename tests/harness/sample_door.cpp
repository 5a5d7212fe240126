// A small door on our door library, for the harness's own tests and the
// door library's end-to-end tests. It shows what it learnt from the drop
// file, reads a line, then reports keys until Q (exit 0) or X (exit 3).
// Its exit handler writes EXITED.<node>, so a test can see that it ran.
#include <cstdio>
#include <string>

#include "doorlib/opendoor.h"

namespace {

void exit_handler() {
  char name[32];
  std::snprintf(name, sizeof name, "EXITED.%d", od_control.node_number);
  if (FILE* f = std::fopen(name, "wb")) {
    std::fputs("exit handler ran\n", f);
    std::fclose(f);
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::string line;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) line += ' ';
    std::string a = argv[i];
    line += a.find(' ') != std::string::npos ? "\"" + a + "\"" : a;
  }
  od_control.program_name = "Sample Door";
  od_control.config_file_name = "SAMPLE.CFG";
  od_control.config_support = true;
  od_control.log_support = true;
  od_control.log_file_name = "SAMPLE.LOG";
  od_control.before_exit_handler = exit_handler;
  od_parse_cmd_line(line.c_str());
  od_init();
  od_clr_scr();
  od_printf("`bright white`Sample door``\n\r");
  od_printf("Name: %s\n\r", od_control.caller_name.c_str());
  od_printf("Node: %d\n\r", od_control.node_number);
  od_printf("ANSI: %d AVATAR: %d RIP: %d\n\r", od_control.ansi_capable ? 1 : 0, od_control.avatar_capable ? 1 : 0,
            od_control.rip_capable ? 1 : 0);
  od_printf("Glyphs: ");
  const unsigned char glyphs[] = {0xC4, 0xB3, 0x03, 0x04, 0x05, 0x06, 0xFF, '|'};
  for (unsigned char g : glyphs) od_putch(g);
  od_printf("\n\r`bright cyan on blue`Type a line:`` ");
  char buf[21];
  od_input_str(buf, 20, 32, 127);
  od_printf("\n\rYou typed [%s]\n\r", buf);
  for (;;) {
    od_printf("Key? ");
    int k = od_get_input(-1);
    if (k == 0) continue;
    od_printf("Key 0x%X\n\r", static_cast<unsigned>(k));
    if (k == 'Q' || k == 'q') od_exit(0, false);
    if (k == 'X' || k == 'x') od_exit(3, false);
  }
}

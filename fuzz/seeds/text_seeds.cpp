// Seeds of the text inputs: drop files as the tests give them, the shipped
// configuration and league files, key streams, colour texts, ANSI screens.
#include <string>
#include <vector>

#include "door/app.h"
#include "fuzz_support.h"
#include "seeds.h"

namespace {

// A std::string copy of the separator, so the seeds can join parts with + whether a string literal
// stands before or after it.
const std::string kSeparator = tw_fuzz::kPartSeparator;

// A literal with its NUL bytes, without the terminating one.
template <size_t N>
std::string bytes(const char (&s)[N]) {
  // N counts the terminating NUL, so bytes("\x00" "ab") gives three bytes: a NUL, a and b. The
  // const char* constructor of std::string would stop at the first NUL and give nothing.
  return std::string(s, N - 1);
}

// Ends every line with eol, the last one included: {"a", "b"} with "\r\n" gives "a\r\nb\r\n". An
// empty list gives an empty string.
std::string join(const std::vector<std::string>& lines, const char* eol) {
  std::string s;
  for (const std::string& l : lines) s += l + eol;
  return s;
}

}  // namespace

// Writes one dropfile seed per layout: door32 twice (CRLF lines, then LF lines with an empty sixth
// line), door-sys with 52 and with 6 lines, a 13-line dorinfo and a 23-line chain file.
void drop_file_seeds() {
  seeds_write(
      "dropfile", "door32",
      join({"2", "7", "38400", "Synchronet 3.19", "12", "Ada Lovelace", "Countess", "50", "45", "1", "3"}, "\r\n"));
  seeds_write("dropfile", "door32-wwiv",
              join({"0", "-1", "0", "WWIV 5.7", "1", "", "Sysop", "255", "5400", "2", "1"}, "\n"));
  // Exactly 52 lines, as the seed's name says; adding or dropping one moves every later value to
  // another line.
  std::vector<std::string> door_sys = {"COM1:",
                                       "38400",
                                       "8",
                                       "2",
                                       "38400",
                                       "Y",
                                       "N",
                                       "Y",
                                       "Y",
                                       "Grace Hopper",
                                       "Arlington, VA",
                                       "555-1212",
                                       "555-1313",
                                       "",
                                       "100",
                                       "42",
                                       "01/02/26",
                                       "2700",
                                       "45",
                                       "GR",
                                       "24",
                                       "N",
                                       "1",
                                       "1",
                                       "12/31/99",
                                       "7",
                                       "Z",
                                       "0",
                                       "0",
                                       "0",
                                       "9999",
                                       "01/01/70",
                                       "C:\\BBS\\",
                                       "C:\\BBS\\GEN\\",
                                       "Sysop Name",
                                       "Amazing Grace",
                                       "00:05",
                                       "Y",
                                       "N",
                                       "Y",
                                       "7",
                                       "0",
                                       "01/01/26",
                                       "12:00",
                                       "12:30",
                                       "32768",
                                       "0",
                                       "0",
                                       "0",
                                       "Comment",
                                       "0",
                                       "10"};
  seeds_write("dropfile", "door-sys-52", join(door_sys, "\r\n"));
  seeds_write("dropfile", "door-sys-6", join({"Linus T", "COM1", "2400", "30.5", "G", "A"}, "\r\n"));
  seeds_write("dropfile", "dorinfo",
              join({"Tarnwick BBS", "Sysop", "Person", "COM1", "38400 BAUD,N,8,1", "0", "ADA", "LOVELACE", "London",
                    "1", "100", "45", "-1"},
                   "\r\n"));
  // Joined with LF below, unlike the CRLF of the door-sys and dorinfo seeds.
  std::vector<std::string> chain = {"7",
                                    "Countess",
                                    "Ada Lovelace",
                                    "",
                                    "36",
                                    "F",
                                    "100",
                                    "45",
                                    "80",
                                    "24",
                                    "255",
                                    "0",
                                    "0",
                                    "1",
                                    "0",
                                    "2700",
                                    "C:\\BBS\\GFILES\\",
                                    "C:\\BBS\\DATA\\",
                                    "SYSOP.LOG",
                                    "38400",
                                    "1",
                                    "Tarnwick BBS",
                                    "The Sysop"};
  seeds_write("dropfile", "chain", join(chain, "\n"));
}

void text_seeds() {
  seeds_write("config", "shipped", seeds_source_file("data/QAX_FC.CFG"));
  // Starts from what door::write_editor_config makes of a default EditorConfig, then adds two more
  // setting lines after it.
  seeds_write("config", "editor",
              door::write_editor_config(door::EditorConfig()) + "InactivityTimeout 120\nBsoOutbound /ftn/out 99\n");

  std::string sample = seeds_source_file("data/INTERBBS.CFG.SAMPLE");
  // Two parts: an address, then the text of the shipped sample file.
  seeds_write("league_file", "sample", "99:101/2" + kSeparator + sample);
  // CRLF lines with four LinkWith entries: one address carries the point .0, and the last entry
  // has only a LinkNumber after it.
  seeds_write("league_file", "wagon-wheel",
              "1:1/2@fidonet" + kSeparator +
                  join({"Use_Wagon_Wheel TRUE", "Check_For_Dupes FALSE", "Max_Games -1", "Length 7", "LinkWith 1:1/1",
                        "LinkName Hub", "LinkNumber 1", "LinkHost 2 3", "LinkWith 1:1/2.0", "LinkName Here",
                        "LinkNumber 2", "LinkHost 1", "LinkWith 2:5/3", "LinkNumber 3"},
                       "\r\n"));

  seeds_write("netmail", "addresses", "2:5020/1042.3@fidonet");
  // A net/node pair with no zone, a blank before it and a number after it.
  seeds_write("netmail", "net-node", " 101/2 7");
  // A package message and a broadcast: 5 March 2004 07:08:09, every switch,
  // points at both ends, messages 12 and 19 already there.
  std::string body = "Hello members,\r\nthe league resets tonight.\r\n";
  // The ninth byte is 16 plus the body's length. The body is 44 bytes (14 + 2 + 26 + 2), so the
  // byte holds 60. A body longer than 239 bytes would no longer fit this one char.
  std::string control = {5, 3, static_cast<char>(0x38), 8, 7, 8, 9, 0x1F, static_cast<char>(16 + body.size()), 0, 2,
                         2, 1};
  // Five parts: an address, the body, the control bytes, a point address, and three addresses one
  // per line (with a point, net/node only, with a domain).
  seeds_write("netmail", "broadcast",
              "1:234/56" + kSeparator + body + kSeparator + control + kSeparator + "1:234/56.3" + kSeparator +
                  "1:234/78.9\n234/78\n2:5020/1042@fidonet");
  // Eleven bytes; none is derived from a body, since this seed's body part is empty.
  std::string package = {31, 12, static_cast<char>(0x2f), 8, 23, 59, 59, 0x18, 16, 2, 0};
  // The empty part between two separators stands where the broadcast seed has its body.
  seeds_write("netmail", "package",
              "/bbs/door/OUTBOUND/FC034512.001" + kSeparator + kSeparator + package + kSeparator + "99:101/2" +
                  kSeparator + "99:101/1\n99:101/3");

  // Telnet commands (window size, options, a doubled 255) and cursor keys.
  seeds_write("keys", "telnet",
              bytes("\x03"
                    "ab\xff\xfb\x01\xff\xfa\x1f\x00\x50\x00\x19\xff\xf0"
                    "c\xff\xff"
                    "d\r\n"));
  // The arrow keys, ESC O H, the ESC [ n ~ keys and a lone ESC follow a first byte 0x01. The
  // stream ends with CR LF and a CR.
  seeds_write("keys", "cursor", "\x01\x1b[A\x1b[B\x1b[C\x1b[D\x1bOH\x1b[4~\x1b[5~\x1b[6~\x1b[3~\x1b[2~\x1b\r\n\r");

  seeds_write("output", "ansi", std::string("\x01", 1) + seeds_source_file("data/QAX_FC_7.ANS"));
  // Read by BbsTerminal's AVATAR rules, the bytes after the first one do this: ^V ^A 0x1F sets
  // attribute 0x1F, ^Y 0xC4 0x10 repeats byte 0xC4 16 times, ^V ^H 5 10 moves to row 5, column 10,
  // ^V ^G clears to the end of the line and ^L clears in cyan.
  seeds_write("output", "avatar",
              bytes("\x02\x16\x01\x1f"
                    "Hi\x19\xc4\x10\x16\x08\x05\x0a"
                    "x\x16\x07\x0c"));
  // Backquoted colour names in several spellings, an empty pair `` and a literal %s.
  seeds_write("output", "colours", "\x05`bright cyan`Hello `red on white`there`` `Bright white on flashing red`!%s");
  // bytes() keeps the leading NUL. The rest are ANSI clear, colour, cursor save, move and restore,
  // and erase-line sequences, then TAB, BS, BEL, CR and LF.
  seeds_write("output", "plain",
              bytes("\x00"
                    "\x1b[2J\x1b[1;33mText\x1b[s\x1b[10;5H\x1b[u\x1b[K\t\b\a\r\n"));

  // The full-screen editor: typing, wrapping, moving, deleting, the menu.
  std::string typing = "The quick brown fox jumps over the lazy dog. ";
  // Each editor seed starts with one byte (0x00, 0x04, 0x02 or 0x01), given with an explicit
  // length so that the NUL survives. Here the 45-character sentence is typed twice so the text is
  // long enough to wrap; the keys after it end with ^Z and S.
  seeds_write("editor", "box",
              std::string("\x00", 1) + typing + typing + "\r\r" + typing +
                  "\x1b[A\x1b[D\x08\x7f\x1b[3~\t\x05\x18\x13\x04\x1b[H\x1b[F\x1b[5~\x1b[6~\x1aS");
  seeds_write("editor", "typed",
              std::string("\x04", 1) + typing + "\r\x1b[A\x1b[B\x1b[C\x1b[D" + typing +
                  "\x1a"
                  "S");
  // Two parts: the text to be quoted, then the keys typed.
  seeds_write("editor", "quote",
              std::string("\x02", 1) + "Quoted line one\r\nline two\r\n" + kSeparator + typing +
                  "\x1a"
                  "A");
  seeds_write("editor", "line-editor",
              std::string("\x01", 1) + typing + typing + "\r" + typing + "\t\x08\x7f" + "\x1a");
}

// Each case becomes one bso seed of six parts: setting, addressee, own address, control byte,
// archive path and old flow-file text.
void bso_seeds() {
  const std::string sep = kSeparator;
  struct Case {
    const char* name;
    const char* setting;  // after the outbound folder
    const char* to;
    const char* own;
    // One byte of OR-ed bits (2 | 4 gives 6). A value of 0 still makes a one-byte part holding a
    // NUL, because std::string(1, char) keeps it.
    unsigned char control;
    const char* archive;
    const char* old_flow;
  } cases[] = {
      {"node", "", "1:100/2", "1:100/1", 0, "/door/OUTBOUND/FC024512.001", ""},
      {"crash-point", " 1", "1:100/2.7", "1:100/1", 1, "/door/OUTBOUND/FC024512.001", ""},
      {"hold-other-zone", "/ 2", "3:5020/1042", "2:5020/1", 2 | 4, "/door/OUTBOUND/FC034512.001",
       "^/door/OUTBOUND/FC030101.001\n#/door/keep.txt"},
      {"busy", "", "1:100/3", "1:100/1", 8, "/door/OUTBOUND/FC034512.001", ""},
      {"no-zone-given", "", "100/2", "", 4, "/door/OUTBOUND/FC024512.001", "^/a\n"},
      {"outbound-missing", " 99", "99:1/1", "99:1/2", 16, "/door/OUTBOUND/FC014512.001", ""},
      {"folder-blocked", "", "1:100/2.7", "1:100/1", 32, "/door/OUTBOUND/FC024512.001", ""},
      {"line-end-in-path", "", "1:100/2", "1:100/1", 0, "/door/OUT\nBOUND", ""},
  };
  // Seeds are written under the cases' names, so two cases with the same name would write the same
  // file.
  for (const Case& c : cases) {
    seeds_write("bso", c.name,
                std::string(c.setting) + sep + c.to + sep + c.own + sep + std::string(1, static_cast<char>(c.control)) +
                    sep + c.archive + sep + c.old_flow);
  }
}

// A telnet client as a caller's program behaves before and after the door
// negotiates: it starts in line mode (it echoes keys itself, holds them
// until Enter, and shows every LF as CR LF, the network virtual terminal's
// habits), agrees to the options a door asks for (ECHO, SGA and BINARY on
// the door's side, SGA, BINARY and NAWS on its own, with its window size),
// answers each request once, and goes into character mode when the door
// echoes and suppresses go-ahead.
#pragma once

#include <string>

namespace tw_harness {

class TelnetClient {
 public:
  TelnetClient(int rows, int cols) : rows_(rows), cols_(cols) {}
  // Bytes from the door: what the terminal shows goes into *shown, the
  // client's answers into *answers.
  void from_door(const std::string& bytes, std::string* shown, std::string* answers);
  // Keys typed: what goes to the door now into *to_door, the client's own
  // echo (line mode) into *shown.
  void typed(const std::string& keys, std::string* to_door, std::string* shown);
  bool character_mode() const { return door_echoes_ && door_sga_; }
  bool binary() const { return door_binary_; }

 private:
  void command(unsigned char verb, unsigned char option, std::string* answers);
  int rows_, cols_;
  int state_ = 0;  // 0 data, 1 after IAC, 2 after a verb, 3 in a sub-negotiation, 4 IAC in it
  unsigned char verb_ = 0;
  bool door_echoes_ = false, door_sga_ = false, door_binary_ = false;
  bool my_binary_ = false, my_sga_ = false, my_naws_ = false;
  std::string line_;  // keys held in line mode
};

}  // namespace tw_harness

/*
 * from_door reads the door's bytes one at a time through state_, which survives between calls so a
 * command split over two chunks resumes. Data goes to *shown, with IAC IAC as one byte 255, and
 * each option request goes to command, which sets the option flags and appends any reply to
 * *answers. typed then reads those flags: once the door echoes and suppresses go-ahead, keys pass
 * straight through; until then they wait in line_ and are echoed.
 */
#include "harness/telnet_client.h"

namespace tw_harness {

namespace {
constexpr unsigned char IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250, SE = 240;
constexpr unsigned char BINARY = 0, ECHO = 1, SGA = 3, NAWS = 31;

std::string cmd(unsigned char verb, unsigned char option) {
  return std::string{static_cast<char>(IAC), static_cast<char>(verb), static_cast<char>(option)};
}
}  // namespace

void TelnetClient::command(unsigned char verb, unsigned char option, std::string* answers) {
  // The door's own side (WILL/WONT): ECHO, SGA and BINARY are welcome.
  if (verb == WILL || verb == WONT) {
    bool on = verb == WILL;
    bool* flag = option == ECHO     ? &door_echoes_
                 : option == SGA    ? &door_sga_
                 : option == BINARY ? &door_binary_
                                    : nullptr;
    // An option not listed is refused only when asked on; a request to turn it off needs no
    // answer.
    if (!flag) {
      if (on) *answers += cmd(DONT, option);
      return;
    }
    if (*flag == on) return;  // in force already: no answer
    *flag = on;
    *answers += cmd(on ? DO : DONT, option);
    return;
  }
  // Our side (DO/DONT): SGA, BINARY and NAWS we do.
  bool on = verb == DO;
  bool* flag = option == SGA ? &my_sga_ : option == BINARY ? &my_binary_ : option == NAWS ? &my_naws_ : nullptr;
  if (!flag) {
    if (on) *answers += cmd(WONT, option);
    return;
  }
  // Agreeing to what is already in force sends nothing, which keeps both ends from answering each
  // other forever.
  if (*flag == on) return;
  *flag = on;
  *answers += cmd(on ? WILL : WONT, option);
  // The window size follows at once, each value as two bytes high first; 80 by 25 sends 0 80 0 25.
  if (option == NAWS && on) {
    *answers +=
        std::string{static_cast<char>(IAC),          static_cast<char>(SB),           static_cast<char>(NAWS),
                    static_cast<char>(cols_ >> 8),   static_cast<char>(cols_ & 0xFF), static_cast<char>(rows_ >> 8),
                    static_cast<char>(rows_ & 0xFF), static_cast<char>(IAC),          static_cast<char>(SE)};
  }
}

void TelnetClient::from_door(const std::string& bytes, std::string* shown, std::string* answers) {
  for (char ch : bytes) {
    unsigned char b = static_cast<unsigned char>(ch);
    switch (state_) {
      case 0:
        if (b == IAC) {
          state_ = 1;
        } else if (b == '\n' && !door_binary_) {
          *shown += "\r\n";  // the network virtual terminal's new line
        } else {
          shown->push_back(ch);
        }
        break;
      case 1:
        if (b == IAC) {
          shown->push_back(ch);
          state_ = 0;
        } else if (b >= WILL && b <= DONT) {
          verb_ = b;
          state_ = 2;
        } else {
          // Other commands are dropped; SB starts a sub-negotiation whose bytes are all dropped.
          state_ = b == SB ? 3 : 0;
        }
        break;
      case 2:
        command(verb_, b, answers);
        state_ = 0;
        break;
      case 3:
        if (b == IAC) state_ = 4;
        break;
      default:
        // Only IAC SE ends it; IAC with any other byte goes back inside.
        state_ = b == SE ? 0 : 3;
        break;
    }
  }
}

void TelnetClient::typed(const std::string& keys, std::string* to_door, std::string* shown) {
  if (character_mode()) {
    *to_door += keys;
    return;
  }
  // Line mode: the client echoes and holds the keys until Enter.
  for (char c : keys) {
    // CR and LF each end a line, so CR LF sends the line and then an empty one.
    if (c == '\r' || c == '\n') {
      *to_door += line_ + "\r\n";
      line_.clear();
      *shown += "\r\n";
    } else {
      line_.push_back(c);
      shown->push_back(c);
    }
  }
}

}  // namespace tw_harness

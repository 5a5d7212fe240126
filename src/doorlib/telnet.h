// Telnet options on a caller's socket. The door asks for what a character
// terminal needs (it echoes, no go-ahead, eight-bit data both ways, the
// window size) and answers the client's requests. Each side of each option
// keeps the state of RFC 1143 (no, yes, asked for yes, asked for no), so an
// option is asked for once, a request already in force gets no answer and
// no two programs can start a loop, also when the BBS has negotiated before
// the door started.
#pragma once

#include <cstdint>
#include <string>

namespace od {

namespace telnet {
constexpr unsigned char kIac = 255, kDont = 254, kDo = 253, kWont = 252, kWill = 251, kSb = 250, kSe = 240;
constexpr unsigned char kBinary = 0, kEcho = 1, kSga = 3, kNaws = 31;
}  // namespace telnet

class TelnetOptions {
 public:
  TelnetOptions();
  // The door's opening requests: WILL ECHO, WILL SGA, WILL BINARY, DO SGA,
  // DO BINARY and DO NAWS.
  std::string start();
  // The reply to a command of the client (WILL, WONT, DO or DONT) about
  // `option`; empty when none is due.
  std::string receive(unsigned char command, unsigned char option);
  // The client agreed that the door sends eight-bit data (BINARY on our
  // side): without it a carriage return alone goes out as CR NUL.
  bool binary_out() const { return us_[telnet::kBinary] == State::kYes; }
  // The client agreed to stop echoing and buffering lines (the door echoes).
  bool character_mode() const { return us_[telnet::kEcho] == State::kYes && us_[telnet::kSga] == State::kYes; }

 private:
  enum class State : uint8_t { kNo, kYes, kWantNo, kWantYes };
  // Options the door takes on its own side, and those it wants of the client.
  static bool ours(unsigned char option);
  static bool theirs(unsigned char option);
  State us_[256];
  State him_[256];
};

}  // namespace od

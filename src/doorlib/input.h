// Caller input, byte by byte: the telnet filter for socket callers and the
// key decoder that turns escape sequences and line ends into keys.
#pragma once

#include <cstddef>
#include <deque>
#include <string>

namespace od {

// Removes telnet commands from a socket's byte stream. Keeps its state
// across reads, so a command split between two reads is still removed.
// Option commands (WILL, WONT, DO, DONT) are handed on as two bytes each,
// the command and the option, in *commands when it is given.
class TelnetFilter {
 public:
  void feed(const unsigned char* p, size_t n, std::string* data, std::string* commands = nullptr);
  int width() const { return width_; }
  int height() const { return height_; }
  // Counts the window sizes reported (NAWS), changed or not.
  int size_reports() const { return size_reports_; }

 private:
  enum class State { kData, kIac, kOption, kSub, kSubIac };
  State state_ = State::kData;
  unsigned char verb_ = 0;
  std::string sub_;
  int width_ = 0, height_ = 0;
  int size_reports_ = 0;
};

// Turns input bytes into keys: printable and control characters as they
// are, Enter as '\r' however it arrives (CR, CR LF, CR NUL or a lone LF),
// and ANSI cursor-key sequences as OD_KEY_* codes. A lone ESC stays pending
// until timeout() says no more bytes came.
class KeyDecoder {
 public:
  void feed(const unsigned char* p, size_t n, std::deque<int>* keys);
  bool pending() const { return !seq_.empty(); }
  void timeout(std::deque<int>* keys);
  void reset();

 private:
  void finish_sequence(std::deque<int>* keys);
  std::string seq_;
  bool after_cr_ = false;
  bool overlong_ = false;  // a sequence too long for a key, dropped at its end
};

}  // namespace od

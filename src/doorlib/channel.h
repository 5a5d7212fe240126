// The connection to the caller: the local console, standard input/output
// (how Linux BBS packages run doors), an inherited telnet socket, or a
// memory buffer for tests.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "input.h"
#include "telnet.h"

namespace od {

class Channel {
 public:
  virtual ~Channel() = default;
  // Waits up to timeout_ms (-1: for ever) for input and reads it. Returns
  // the bytes read (> 0), 0 on time-out, -1 when the caller has gone.
  // key_wait is true when the door is waiting for the caller to type.
  virtual long read(unsigned char* buf, size_t n, int timeout_ms, bool key_wait) = 0;
  // Sends bytes; false when the caller has gone.
  virtual bool write(const std::string& bytes) = 0;
  // The size the caller's terminal reports; false when it reports none.
  virtual bool size(int* rows, int* cols) const {
    (void)rows;
    (void)cols;
    return false;
  }
  // True once after the caller's window changed size (what it showed may
  // be lost or moved). A read that was waiting ends early (with 0) for it.
  virtual bool take_resize() { return false; }
};

// Standard input and output (local console or a BBS's pty or pipes). A
// terminal on standard input is put into raw mode while the door runs, and
// output processing is turned off on a terminal on standard output (also
// when standard input is a pipe), so that the bytes arrive as sent.
class FdChannel : public Channel {
 public:
  FdChannel(int in_fd, int out_fd, bool make_raw);
  long read(unsigned char* buf, size_t n, int timeout_ms, bool key_wait) override;
  bool write(const std::string& bytes) override;
  // A terminal's size (a BBS's pseudo-terminal carries the caller's).
  bool size(int* rows, int* cols) const override;
  // The terminal's window changed (SIGWINCH).
  bool take_resize() override;

 private:
  int in_, out_;
};

// A telnet socket inherited from the BBS: the door puts the client in
// character mode itself (TelnetOptions: the BBS may not have) and asks for
// its window size; the client's answers and later size reports come in with
// its input, where telnet commands are removed. 0xFF is doubled on output.
class SocketChannel : public Channel {
 public:
  explicit SocketChannel(int fd);
  long read(unsigned char* buf, size_t n, int timeout_ms, bool key_wait) override;
  bool write(const std::string& bytes) override;
  bool size(int* rows, int* cols) const override;
  bool take_resize() override;
  const TelnetOptions& options() const { return options_; }

 private:
  // Takes in what the client sent: data into ready_, answers to its option
  // commands sent at once, a changed window size noted.
  bool take_in(const unsigned char* raw, size_t n);

  int fd_;
  TelnetFilter filter_;
  TelnetOptions options_;
  std::string ready_;
  int size_reports_ = 0;
  bool resized_ = false;
};

// Scripted input and captured output. Input comes in chunks: a chunk is
// handed over only when the door waits for the caller to type, so typed-ahead
// checks and key-buffer clearing see nothing, as with a caller who types
// after the prompt. When the script is used up the caller hangs up (unless
// hang_up_at_end is false, in which case waits time out).
class MemoryChannel : public Channel {
 public:
  void add_input(const std::string& chunk) { chunks_.push_back(chunk); }
  // Keys the caller typed before the door looks: seen at once, also by
  // checks that do not wait.
  void type_ahead(const std::string& keys) { ready_ += keys; }
  long read(unsigned char* buf, size_t n, int timeout_ms, bool key_wait) override;
  bool write(const std::string& bytes) override;
  // The bytes received so far, as they are (nothing is flushed to get them).
  const std::string& received() const { return output_; }
  // What the caller received; the door's pending output is sent first (see before_look).
  const std::string& output() const {
    if (before_look) before_look();
    return output_;
  }
  // Forgets what the caller received so far (the door's pending output included).
  void clear_output() {
    if (before_look) before_look();
    output_.clear();
    transcript.clear();
    noted_rows.clear();
  }
  // Run by output(): the test support flushes the door, so that tests read
  // what the caller would see at the next flush.
  std::function<void()> before_look;
  // The text of the screens the caller was shown (kept by the test support).
  std::string transcript;
  std::vector<std::string> noted_rows;  // the rows of the screen noted last
  bool hang_up_at_end = true;
  size_t chunks_left() const { return chunks_.size(); }

 private:
  std::deque<std::string> chunks_;
  std::string ready_;
  std::string output_;
};

}  // namespace od

/*
 * Implements the three channel kinds. FdChannel hands each call to the platform layer over two
 * descriptors. SocketChannel sends its option opening when it is built. Its read loop then waits
 * on the socket and passes each raw block through take_in. There the TelnetFilter splits caller
 * data into ready_ and telnet commands into byte pairs, TelnetOptions answers those pairs, and
 * size reports are turned into a one-shot resize flag. Its writes escape 0xFF and bare CR.
 * MemoryChannel releases one scripted chunk per key wait and appends all output to a string.
 */
#include "channel.h"

#include <cstring>

#include "platform/platform.h"

namespace od {

FdChannel::FdChannel(int in_fd, int out_fd, bool make_raw) : in_(in_fd), out_(out_fd) {
  if (!make_raw) return;
  // Raw input mode is set only on a terminal; a pipe on standard input is left alone.
  if (plat::is_terminal(in_)) plat::make_raw(in_);
  // A terminal of its own on standard output (standard input a pipe, or
  // another terminal) would still turn every LF into CR LF.
  if (plat::is_terminal(out_) && !plat::same_terminal(in_, out_)) plat::make_output_raw(out_);
}

bool FdChannel::take_resize() { return plat::take_resize_signal(); }

long FdChannel::read(unsigned char* buf, size_t n, int timeout_ms, bool) {
  int r = plat::wait_readable(in_, timeout_ms);
  // Passes 0 (time-out) and negative (error) straight through to the caller.
  if (r <= 0) return r;
  long got = plat::read_fd(in_, buf, n);
  // A read of 0 bytes after readiness is end of input, so it is reported as the caller gone.
  return got <= 0 ? -1 : got;
}

bool FdChannel::write(const std::string& bytes) { return plat::write_fd(out_, bytes.data(), bytes.size(), false); }

bool FdChannel::size(int* rows, int* cols) const {
  // The output terminal is asked first, then the input terminal.
  if (plat::is_terminal(out_) && plat::terminal_size(out_, rows, cols)) return true;
  return plat::is_terminal(in_) && plat::terminal_size(in_, rows, cols);
}

SocketChannel::SocketChannel(int fd) : fd_(fd) {
  std::string opening = options_.start();
  plat::write_fd(fd_, opening.data(), opening.size(), true);
}

bool SocketChannel::size(int* rows, int* cols) const {
  // Until the filter holds a positive width and height there is no size to report.
  if (filter_.width() <= 0 || filter_.height() <= 0) return false;
  *rows = filter_.height();
  *cols = filter_.width();
  return true;
}

bool SocketChannel::take_resize() {
  bool r = resized_;
  resized_ = false;
  return r;
}

bool SocketChannel::take_in(const unsigned char* raw, size_t n) {
  int old_w = filter_.width(), old_h = filter_.height();
  std::string commands;
  filter_.feed(raw, n, &ready_, &commands);
  std::string answers;
  // The filter's commands come as byte pairs, each handed to receive() for an answer.
  for (size_t i = 0; i + 1 < commands.size(); i += 2)
    answers += options_.receive(static_cast<unsigned char>(commands[i]), static_cast<unsigned char>(commands[i + 1]));
  if (!answers.empty() && !plat::write_fd(fd_, answers.data(), answers.size(), true)) return false;
  if (filter_.size_reports() != size_reports_) {
    // The first report is no change: the window was that size all along.
    if (size_reports_ > 0 && (filter_.width() != old_w || filter_.height() != old_h)) resized_ = true;
    size_reports_ = filter_.size_reports();
  }
  return true;
}

long SocketChannel::read(unsigned char* buf, size_t n, int timeout_ms, bool) {
  long long deadline = timeout_ms < 0 ? -1 : plat::monotonic_ms() + timeout_ms;
  while (ready_.empty()) {
    // A pending resize ends the wait with 0, as Channel::take_resize promises.
    if (resized_) return 0;
    int wait = -1;
    if (deadline >= 0) {
      long long left = deadline - plat::monotonic_ms();
      if (left < 0) left = 0;
      wait = static_cast<int>(left);
    }
    int r = plat::wait_readable(fd_, wait);
    if (r < 0) return -1;
    if (r == 0) return 0;
    unsigned char raw[512];
    long got = plat::read_fd(fd_, raw, sizeof raw);
    if (got <= 0) return -1;
    // A block that held only telnet commands leaves ready_ empty, so the loop waits again against
    // the same deadline.
    if (!take_in(raw, static_cast<size_t>(got))) return -1;
  }
  size_t k = std::min(n, ready_.size());
  std::memcpy(buf, ready_.data(), k);
  ready_.erase(0, k);
  return static_cast<long>(k);
}

bool SocketChannel::write(const std::string& bytes) {
  // Data byte 255 goes out twice; without BINARY a carriage return that is
  // no line end is CR NUL (a client in the network virtual terminal's mode
  // would otherwise wait for the byte after it).
  bool binary = options_.binary_out();
  std::string esc;
  esc.reserve(bytes.size() + 8);
  for (size_t i = 0; i < bytes.size(); ++i) {
    char c = bytes[i];
    esc.push_back(c);
    if (static_cast<unsigned char>(c) == 0xFF) esc.push_back(c);
    // Example, without BINARY: "A\rB" goes out as "A\r\0B", while "\r\n" is unchanged.
    if (c == '\r' && !binary && (i + 1 == bytes.size() || bytes[i + 1] != '\n')) esc.push_back('\0');
  }
  return plat::write_fd(fd_, esc.data(), esc.size(), true);
}

long MemoryChannel::read(unsigned char* buf, size_t n, int, bool key_wait) {
  if (ready_.empty() && key_wait) {
    // New input is taken only while the door waits for a key; other reads see type-ahead alone.
    if (chunks_.empty()) return hang_up_at_end ? -1 : 0;
    ready_ = chunks_.front();
    chunks_.pop_front();
  }
  if (ready_.empty()) return 0;
  size_t k = std::min(n, ready_.size());
  std::memcpy(buf, ready_.data(), k);
  ready_.erase(0, k);
  return static_cast<long>(k);
}

bool MemoryChannel::write(const std::string& bytes) {
  output_ += bytes;
  return true;
}

}  // namespace od

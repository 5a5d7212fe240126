#include "channel.h"

#include <cstring>

#include "platform/platform.h"

namespace od {

FdChannel::FdChannel(int in_fd, int out_fd, bool make_raw) : in_(in_fd), out_(out_fd) {
  if (make_raw && plat::is_terminal(in_)) plat::make_raw(in_);
}

long FdChannel::read(unsigned char* buf, size_t n, int timeout_ms, bool) {
  int r = plat::wait_readable(in_, timeout_ms);
  if (r <= 0) return r;
  long got = plat::read_fd(in_, buf, n);
  return got <= 0 ? -1 : got;
}

bool FdChannel::write(const std::string& bytes) { return plat::write_fd(out_, bytes.data(), bytes.size(), false); }

bool FdChannel::size(int* rows, int* cols) const {
  if (plat::is_terminal(out_) && plat::terminal_size(out_, rows, cols)) return true;
  return plat::is_terminal(in_) && plat::terminal_size(in_, rows, cols);
}

SocketChannel::SocketChannel(int fd) : fd_(fd) {
  static const unsigned char kDoNaws[] = {255, 253, 31};  // IAC DO NAWS
  plat::write_fd(fd_, kDoNaws, sizeof kDoNaws, true);
}

bool SocketChannel::size(int* rows, int* cols) const {
  if (filter_.width() <= 0 || filter_.height() <= 0) return false;
  *rows = filter_.height();
  *cols = filter_.width();
  return true;
}

long SocketChannel::read(unsigned char* buf, size_t n, int timeout_ms, bool) {
  long long deadline = timeout_ms < 0 ? -1 : plat::monotonic_ms() + timeout_ms;
  while (ready_.empty()) {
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
    filter_.feed(raw, static_cast<size_t>(got), &ready_);
  }
  size_t k = std::min(n, ready_.size());
  std::memcpy(buf, ready_.data(), k);
  ready_.erase(0, k);
  return static_cast<long>(k);
}

bool SocketChannel::write(const std::string& bytes) {
  std::string esc;
  esc.reserve(bytes.size() + 8);
  for (char c : bytes) {
    esc.push_back(c);
    if (static_cast<unsigned char>(c) == 0xFF) esc.push_back(c);
  }
  return plat::write_fd(fd_, esc.data(), esc.size(), true);
}

long MemoryChannel::read(unsigned char* buf, size_t n, int, bool key_wait) {
  if (ready_.empty() && key_wait) {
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

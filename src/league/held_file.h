// A file read once and then written through: the player merge holds
// PLAYER.DAT for a whole package this way.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>

#include "core/byte_file.h"
#include "platform/platform.h"

namespace league::detail {

// A file held open (and locked) for a while: its first `kept` bytes read
// once into memory, every write made to the file with one call and copied
// into memory, so that reads there cost no call and the copy is always the
// file. Reads past the kept bytes go to the file.
class HeldFile : public core::ByteFile {
 public:
  HeldFile(int handle, size_t kept) : handle_(handle), kept_(kept) {}
  // False when the file cannot be read (why in error()).
  bool load() {
    length_ = plat::handle_length(handle_);
    if (length_ < 0) {
      error_ = plat::last_error_text();
      return false;
    }
    image_.assign(std::min(static_cast<size_t>(length_), kept_), '\0');
    core::HandleFile file(handle_);
    if (image_.empty() || file.read_at(0, image_.data(), image_.size())) return true;
    error_ = file.error();
    return false;
  }
  const std::string& image() const { return image_; }

  long long size() override { return length_; }
  bool read_at(long long offset, void* buffer, size_t n) override {
    if (offset < 0 || static_cast<unsigned long long>(offset) + n > static_cast<unsigned long long>(length_))
      return false;
    if (static_cast<size_t>(offset) + n <= image_.size()) {
      std::memcpy(buffer, image_.data() + offset, n);
      return true;
    }
    core::HandleFile file(handle_);  // past the numbered records
    bool ok = file.read_at(offset, buffer, n);
    if (!ok) error_ = file.error();
    return ok;
  }
  size_t write_at(long long offset, const void* buffer, size_t n) override {
    if (offset < 0) return 0;
    long w = plat::write_handle_at(handle_, buffer, n, offset);
    if (w < static_cast<long>(n)) error_ = plat::last_error_text();
    size_t wrote = w < 0 ? 0 : static_cast<size_t>(w);
    if (wrote == 0) return 0;
    size_t at = static_cast<size_t>(offset);
    length_ = std::max(length_, static_cast<long long>(at + wrote));
    if (at < kept_) {
      size_t end = std::min(at + wrote, kept_);
      if (image_.size() < end) image_.resize(end, '\0');  // a gap past the end reads as zeros
      std::memcpy(image_.data() + at, buffer, end - at);
    }
    return wrote;
  }
  bool truncate(long long length) override {
    if (length < 0 || !plat::truncate_handle(handle_, length)) {
      error_ = plat::last_error_text();
      return false;
    }
    length_ = length;
    image_.resize(std::min(static_cast<size_t>(length), kept_), '\0');
    return true;
  }
  std::string error() const override { return error_; }

 private:
  int handle_;
  size_t kept_;
  long long length_ = 0;
  std::string image_;  // the first min(length, kept_) bytes of the file
  std::string error_;
};

}  // namespace league::detail

/*
 * Carries out the two ByteFile backends. HandleFile seeks a shared handle, then reads or writes,
 * and keeps the system's error text. MemoryFile reads and writes a string that never grows past
 * limit_, and flags a cut write as a full file.
 */
#include "core/byte_file.h"

#include <algorithm>
#include <cstring>

#include "core/share.h"
#include "platform/platform.h"

namespace core {

long long HandleFile::size() { return share_length(handle_); }

bool HandleFile::read_at(long long offset, void* buffer, size_t n) {
  // The seek must land exactly on offset, or nothing is read and the error is kept.
  if (offset < 0 || share_seek(handle_, offset, 0) != offset) {
    error_ = plat::last_error_text();
    return false;
  }
  char* p = static_cast<char*>(buffer);
  size_t done = 0;
  while (done < n) {
    // A read may return fewer bytes than asked, so the loop keeps reading. A return of 0 (end of
    // file) fails without new error text.
    long got = share_read(handle_, p + done, n - done);
    if (got < 0) error_ = plat::last_error_text();
    if (got <= 0) return false;
    done += static_cast<size_t>(got);
  }
  return true;
}

size_t HandleFile::write_at(long long offset, const void* buffer, size_t n) {
  if (offset < 0 || share_seek(handle_, offset, 0) != offset) {
    error_ = plat::last_error_text();
    return 0;
  }
  long wrote = share_write(handle_, buffer, n);
  // A short write keeps its error and still reports how many bytes got written; a negative return
  // counts as 0.
  if (wrote < static_cast<long>(n)) error_ = plat::last_error_text();
  return wrote < 0 ? 0 : static_cast<size_t>(wrote);
}

bool HandleFile::truncate(long long length) { return length >= 0 && plat::truncate_handle(handle_, length); }

bool MemoryFile::read_at(long long offset, void* buffer, size_t n) {
  // The offset is checked against the size before the subtraction, so it cannot underflow. For
  // example, size 10, offset 8, n 3: only 2 bytes remain, so the read fails.
  if (offset < 0 || static_cast<unsigned long long>(offset) > bytes_.size() ||
      bytes_.size() - static_cast<size_t>(offset) < n)
    return false;
  std::memcpy(buffer, bytes_.data() + offset, n);
  return true;
}

size_t MemoryFile::write_at(long long offset, const void* buffer, size_t n) {
  if (offset < 0) return 0;
  // Past the limit nothing is written; an empty write does not mark the file full.
  if (static_cast<unsigned long long>(offset) > limit_) {
    full_ = n > 0;
    return 0;
  }
  size_t at = static_cast<size_t>(offset);
  // For example, limit 100, offset 98, n 5: fits is 2, the file is marked full and 2 is returned.
  size_t fits = std::min(n, limit_ - at);
  if (fits < n) full_ = true;
  if (bytes_.size() < at + fits) bytes_.resize(at + fits, '\0');
  std::memcpy(bytes_.data() + at, buffer, fits);
  return fits;
}

bool MemoryFile::truncate(long long length) {
  if (length < 0) return false;
  // This can also grow the file, and the new bytes are zeros.
  bytes_.resize(static_cast<size_t>(length), '\0');
  return true;
}

}  // namespace core

// Random-access bytes behind one small interface, with a backend over an
// open shared file and one over memory. The record store and the DOS text
// writer work on either, so the formats and the bulletins are tested without
// a disk (and with a disk that fills up), and the same code runs for real.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>

namespace core {

class ByteFile {
 public:
  virtual ~ByteFile() = default;
  virtual long long size() = 0;  // -1 when it cannot be told
  // Exactly n bytes at offset; false when fewer are there or reading fails.
  virtual bool read_at(long long offset, void* buffer, size_t n) = 0;
  // Writes at offset (past the end, the gap reads as zeros). Returns the
  // bytes written: fewer than n when the write failed part way or at once.
  virtual size_t write_at(long long offset, const void* buffer, size_t n) = 0;
  virtual bool truncate(long long length) = 0;
  // Why the last read or write failed, in the system's words ("" when unknown).
  virtual std::string error() const { return std::string(); }
};

// A handle from share_open; the caller keeps and closes it.
class HandleFile : public ByteFile {
 public:
  explicit HandleFile(int handle) : handle_(handle) {}
  long long size() override;
  bool read_at(long long offset, void* buffer, size_t n) override;
  size_t write_at(long long offset, const void* buffer, size_t n) override;
  bool truncate(long long length) override;
  std::string error() const override { return error_; }
  int handle() const { return handle_; }

 private:
  int handle_;
  std::string error_;
};

// Bytes in memory. The file never grows past `limit` bytes: a write that
// would is cut there, as on a full disk.
class MemoryFile : public ByteFile {
 public:
  explicit MemoryFile(std::string bytes = std::string(), size_t limit = std::numeric_limits<size_t>::max())
      : bytes_(std::move(bytes)), limit_(limit) {}
  long long size() override { return static_cast<long long>(bytes_.size()); }
  bool read_at(long long offset, void* buffer, size_t n) override;
  size_t write_at(long long offset, const void* buffer, size_t n) override;
  bool truncate(long long length) override;
  std::string error() const override { return full_ ? "the file is full" : std::string(); }
  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
  size_t limit_;
  bool full_ = false;
};

}  // namespace core

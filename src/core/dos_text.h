// Text files as DOS text mode writes them (every line feed stored as CR LF),
// written all or nothing: the bulletins. The file backend writes a
// temporary file beside the target and renames it over the target only when
// every byte is on the disk; the memory backend hands the bytes over. A
// failure leaves the old file as it was and says why.
#pragma once

#include <string>
#include <string_view>

namespace core {

class DosTextFile {
 public:
  // The file backend, for `path`.
  explicit DosTextFile(const std::string& path);
  // The memory backend: commit() puts the bytes into *out.
  explicit DosTextFile(std::string* out);
  ~DosTextFile() = default;
  DosTextFile(const DosTextFile&) = delete;
  DosTextFile& operator=(const DosTextFile&) = delete;

  // Bytes as they are (no translation).
  void raw(std::string_view bytes);
  // Formatted text; every "\n" is stored as "\r\n".
  void text(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // Puts the file in place. True when it is there whole; otherwise the old
  // file is untouched, no temporary file is left and error() says why.
  bool commit();
  const std::string& error() const { return error_; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::string* memory_ = nullptr;
  std::string bytes_;
  std::string error_;
};

// Writes `bytes` as the whole file at `path`: into a temporary file beside
// it, renamed over it only once every byte is on the disk. False when that
// failed: the old file is untouched, no temporary file is left and *error
// says why. The DOS text files and RECEIVED.DAT are put in place this way.
bool replace_file(const std::string& path, const std::string& bytes, std::string* error);

}  // namespace core

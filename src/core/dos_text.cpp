/*
 * Builds a DOS text file in memory, then commits it all at once. It goes either to a string or
 * through replace_file, which writes a temporary file, syncs it and renames it over the target.
 */
#include "core/dos_text.h"

#include <cstdarg>
#include <cstdio>

#include "platform/platform.h"

namespace core {

DosTextFile::DosTextFile(const std::string& path) : path_(path) {}

DosTextFile::DosTextFile(std::string* out) : memory_(out) {}

void DosTextFile::raw(std::string_view bytes) { bytes_.append(bytes); }

void DosTextFile::text(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  // The first vsnprintf, which measures the text, uses up its va_list, so it works on a copy.
  va_list copy;
  va_copy(copy, ap);
  int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string s;
  if (n > 0) {
    // The extra byte is room for vsnprintf's NUL, which is cut off again. An n of 0 or below
    // (empty text or a format error) adds nothing.
    s.resize(static_cast<size_t>(n) + 1);
    std::vsnprintf(s.data(), s.size(), format, ap);
    s.resize(static_cast<size_t>(n));
  }
  va_end(ap);
  for (char c : s) {
    // Every LF gains a CR, so a "\r\n" given to text() is stored as "\r\r\n".
    if (c == '\n') bytes_.push_back('\r');
    bytes_.push_back(c);
  }
}

bool DosTextFile::commit() {
  // Cleared so that error() describes only this commit.
  error_.clear();
  if (memory_) {
    *memory_ = bytes_;
    return true;
  }
  return replace_file(path_, bytes_, &error_);
}

bool replace_file(const std::string& path, const std::string& bytes, std::string* error) {
  // The process id in the name keeps two processes from sharing a temporary file.
  std::string temp = path + "." + std::to_string(plat::process_id()) + ".TMP";
  // Left over by a run that ended in the middle: it is ours to replace.
  plat::remove_file(temp);
  int h = plat::create_new_file(temp, error);
  if (h < 0) return false;
  long wrote = plat::write_handle(h, bytes.data(), bytes.size());
  bool ok = wrote == static_cast<long>(bytes.size());
  if (!ok) *error = plat::last_error_text();
  // The data is synced before the rename, so the target is replaced only by a file whose bytes are
  // all on the disk.
  if (ok && !plat::sync_handle(h)) {
    ok = false;
    *error = plat::last_error_text();
  }
  plat::close_handle(h);
  if (ok && !plat::rename_file(temp, path)) {
    ok = false;
    *error = plat::last_error_text();
  }
  // On any failure the temporary file is removed, and the target keeps its old contents.
  if (!ok) plat::remove_file(temp);
  return ok;
}

}  // namespace core

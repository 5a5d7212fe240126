/*
 * Fills fixed-width text fields and reads them back.
 */
#include "core/bytes.h"

#include <cstring>

namespace core {

void set_field(char* field, size_t width, std::string_view text) {
  std::memset(field, 0, width);
  // One byte is always kept for the NUL: width 4 with "hello" stores "hel\0".
  size_t n = text.size() < width - 1 ? text.size() : width - 1;
  std::memcpy(field, text.data(), n);
}

std::string field_text(const char* field, size_t width) {
  const void* nul = std::memchr(field, 0, width);
  // A field with no NUL gives all width bytes.
  size_t n = nul ? static_cast<size_t>(static_cast<const char*>(nul) - field) : width;
  return std::string(field, n);
}

}  // namespace core

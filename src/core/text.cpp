/*
 * Case-insensitive text helpers built on the C library's tolower and toupper, with bytes taken as
 * unsigned; the results follow the current C locale.
 */
#include "core/text.h"

#include <cctype>

namespace core {

int icompare(std::string_view a, std::string_view b) {
  size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    int x = std::tolower(static_cast<unsigned char>(a[i]));
    int y = std::tolower(static_cast<unsigned char>(b[i]));
    if (x != y) return x - y;
  }
  if (a.size() == b.size()) return 0;
  // Equal up to the shorter length: "ab" sorts before "abc", giving -1.
  return a.size() < b.size() ? -1 : 1;
}

std::string to_upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

bool icontains(std::string_view whole, std::string_view part) {
  return to_upper(std::string(whole)).find(to_upper(std::string(part))) != std::string::npos;
}

}  // namespace core

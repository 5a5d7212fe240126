// Small text helpers used across the program.
#pragma once

#include <string>
#include <string_view>

namespace core {

// Compares like the C library's stricmp: letters without regard to case,
// bytes as unsigned; result < 0, 0 or > 0.
int icompare(std::string_view a, std::string_view b);
inline bool iequals(std::string_view a, std::string_view b) { return icompare(a, b) == 0; }
std::string to_upper(std::string s);
// The first `width` bytes of s (all of it when shorter).
inline std::string cut(std::string_view s, size_t width) { return std::string(s.substr(0, width)); }
// True when `part` occurs in `whole`, letters compared without regard to case.
bool icontains(std::string_view whole, std::string_view part);

}  // namespace core

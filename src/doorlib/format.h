// The formatting behind od_printf: printf conversions, with colour names
// between delimiters acted on in the format text only. A value put in by a
// conversion is never searched for colour names or conversions.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <functional>
#include <string>

namespace od {

struct FormatSink {
  std::function<void(const std::string& text)> text;
  std::function<void(uint8_t attribute)> colour;
};

// delimiter 0 turns colour names off.
void format_colours(const char* format, va_list ap, char delimiter, const FormatSink& sink);

// Colour names in `text` acted on, every other character passed through.
void colour_text(const char* text, char delimiter, const FormatSink& sink);

// printf into a std::string.
std::string vformat(const char* format, va_list ap);
std::string sformat(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace od

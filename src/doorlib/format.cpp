#include "format.h"

#include <cstdio>
#include <cstring>
#include <string_view>

#include "colour.h"

namespace od {

namespace {

// Handles a run of literal format text: splits it at colour names.
// Returns the number of characters consumed; stops before a '%'.
void literal(const char* p, size_t n, char delimiter, const FormatSink& sink, std::string* pending) {
  size_t i = 0;
  while (i < n) {
    if (delimiter && p[i] == delimiter) {
      const void* close = std::memchr(p + i + 1, delimiter, n - i - 1);
      if (close) {
        size_t end = static_cast<size_t>(static_cast<const char*>(close) - p);
        uint8_t attr;
        if (parse_colour_name(std::string_view(p + i + 1, end - i - 1), &attr)) {
          if (!pending->empty()) {
            sink.text(*pending);
            pending->clear();
          }
          sink.colour(attr);
          i = end + 1;
          continue;
        }
      }
    }
    pending->push_back(p[i]);
    ++i;
  }
}

}  // namespace

std::string vformat(const char* format, va_list ap) {
  va_list copy;
  va_copy(copy, ap);
  char small[512];
  int n = std::vsnprintf(small, sizeof small, format, copy);
  va_end(copy);
  if (n < 0) return std::string();
  if (static_cast<size_t>(n) < sizeof small) return std::string(small, static_cast<size_t>(n));
  std::string big(static_cast<size_t>(n) + 1, '\0');
  va_copy(copy, ap);
  std::vsnprintf(big.data(), big.size(), format, copy);
  va_end(copy);
  big.resize(static_cast<size_t>(n));
  return big;
}

std::string sformat(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  std::string s = vformat(format, ap);
  va_end(ap);
  return s;
}

void colour_text(const char* text, char delimiter, const FormatSink& sink) {
  std::string pending;
  literal(text, std::strlen(text), delimiter, sink, &pending);
  if (!pending.empty()) sink.text(pending);
}

void format_colours(const char* format, va_list ap, char delimiter, const FormatSink& sink) {
  std::string pending;
  const char* p = format;
  // Colour names never span a conversion: split the format at '%' first.
  while (*p) {
    const char* pct = std::strchr(p, '%');
    // Literal text up to the next conversion; a colour name may contain no '%'.
    size_t lit = pct ? static_cast<size_t>(pct - p) : std::strlen(p);
    // A delimiter pair must not be cut by a conversion; find delimiters in the literal only.
    literal(p, lit, delimiter, sink, &pending);
    p += lit;
    if (!pct) break;
    // Read one conversion: flags, width, precision, length, type.
    const char* start = p;  // at '%'
    ++p;
    if (*p == '%') {
      pending.push_back('%');
      ++p;
      continue;
    }
    std::string spec = "%";
    int star_values[2];
    int stars = 0;
    while (*p && std::strchr("-+ #0'", *p)) spec.push_back(*p++);
    if (*p == '*') {
      star_values[stars++] = va_arg(ap, int);
      spec.push_back('*');
      ++p;
    } else {
      while (*p >= '0' && *p <= '9') spec.push_back(*p++);
    }
    if (*p == '.') {
      spec.push_back(*p++);
      if (*p == '*') {
        star_values[stars++] = va_arg(ap, int);
        spec.push_back('*');
        ++p;
      } else {
        while (*p >= '0' && *p <= '9') spec.push_back(*p++);
      }
    }
    std::string len;
    while (*p && std::strchr("hlLqjzt", *p)) len.push_back(*p++);
    char conv = *p;
    if (!conv) {
      pending.append(start);
      break;
    }
    ++p;
    spec += len;
    spec.push_back(conv);
    char buf[128];
    std::string piece;
    auto put = [&](auto value) {
      int n;
      if (stars == 0)
        n = std::snprintf(buf, sizeof buf, spec.c_str(), value);
      else if (stars == 1)
        n = std::snprintf(buf, sizeof buf, spec.c_str(), star_values[0], value);
      else
        n = std::snprintf(buf, sizeof buf, spec.c_str(), star_values[0], star_values[1], value);
      if (n < 0) return;
      if (static_cast<size_t>(n) < sizeof buf) {
        piece.assign(buf, static_cast<size_t>(n));
      } else {
        piece.assign(static_cast<size_t>(n) + 1, '\0');
        if (stars == 0)
          std::snprintf(piece.data(), piece.size(), spec.c_str(), value);
        else if (stars == 1)
          std::snprintf(piece.data(), piece.size(), spec.c_str(), star_values[0], value);
        else
          std::snprintf(piece.data(), piece.size(), spec.c_str(), star_values[0], star_values[1], value);
        piece.resize(static_cast<size_t>(n));
      }
    };
    switch (conv) {
      case 'd':
      case 'i':
        if (len == "l")
          put(va_arg(ap, long));
        else if (len == "ll" || len == "j" || len == "q")
          put(va_arg(ap, long long));
        else if (len == "z" || len == "t")
          put(va_arg(ap, long));
        else
          put(va_arg(ap, int));
        break;
      case 'u':
      case 'x':
      case 'X':
      case 'o':
        if (len == "l")
          put(va_arg(ap, unsigned long));
        else if (len == "ll" || len == "j" || len == "q")
          put(va_arg(ap, unsigned long long));
        else if (len == "z" || len == "t")
          put(va_arg(ap, size_t));
        else
          put(va_arg(ap, unsigned int));
        break;
      case 'c':
        put(va_arg(ap, int));
        break;
      case 's': {
        const char* s = va_arg(ap, const char*);
        put(s ? s : "(null)");
        break;
      }
      case 'p':
        put(va_arg(ap, void*));
        break;
      case 'f':
      case 'F':
      case 'e':
      case 'E':
      case 'g':
      case 'G':
      case 'a':
      case 'A':
        if (len == "L")
          put(va_arg(ap, long double));
        else
          put(va_arg(ap, double));
        break;
      default:
        // Unknown conversion: shown as written, consumes nothing.
        piece.assign(start, static_cast<size_t>(p - start));
        break;
    }
    pending += piece;
  }
  if (!pending.empty()) sink.text(pending);
}

}  // namespace od

#include "format.h"

#include <cstdio>
#include <cstring>
#include <string_view>

#include "colour.h"

namespace od {

namespace {

// Adds a run of literal format text (no '%' in it) to *pending, acting on
// the colour names in it: the text so far goes to the sink before each.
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

// One printf conversion as written in a format: "%", flags, width,
// precision, length and type, a '*' for each width or precision taken from
// the values.
struct Conversion {
  std::string directive = "%";  // without the length, handed to snprintf with it
  std::string length;           // "h", "l", "ll", "L", "j", "z", "t", "q" ...
  char type = 0;
  int stars = 0;
  int star_values[2] = {0, 0};
  bool unknown = false;  // set by convert: a type it does not know
};

// A width or precision: '*' takes it from the values, else its digits.
void read_number(const char** p, va_list* args, Conversion* c) {
  if (**p == '*') {
    c->star_values[c->stars++] = va_arg(*args, int);
    c->directive.push_back('*');
    ++*p;
    return;
  }
  while (**p >= '0' && **p <= '9') c->directive.push_back(*(*p)++);
}

// Reads the conversion at *p (at its '%') and moves past it. False when the
// format ends before its type.
bool read_conversion(const char** p, va_list* args, Conversion* c) {
  ++*p;
  while (**p && std::strchr("-+ #0'", **p)) c->directive.push_back(*(*p)++);
  read_number(p, args, c);
  if (**p == '.') {
    c->directive.push_back(*(*p)++);
    read_number(p, args, c);
  }
  while (**p && std::strchr("hlLqjzt", **p)) c->length.push_back(*(*p)++);
  c->type = **p;
  if (!c->type) return false;
  ++*p;
  c->directive += c->length;
  c->directive.push_back(c->type);
  return true;
}

template <typename T>
int print_one(char* out, size_t size, const Conversion& c, T value) {
  if (c.stars == 0) return std::snprintf(out, size, c.directive.c_str(), value);
  if (c.stars == 1) return std::snprintf(out, size, c.directive.c_str(), c.star_values[0], value);
  return std::snprintf(out, size, c.directive.c_str(), c.star_values[0], c.star_values[1], value);
}

// The text of one conversion of `value`, however long.
template <typename T>
std::string print(const Conversion& c, T value) {
  char buf[128];
  int n = print_one(buf, sizeof buf, c, value);
  if (n < 0) return std::string();
  if (static_cast<size_t>(n) < sizeof buf) return std::string(buf, static_cast<size_t>(n));
  std::string piece(static_cast<size_t>(n) + 1, '\0');
  print_one(piece.data(), piece.size(), c, value);
  piece.resize(static_cast<size_t>(n));
  return piece;
}

// Takes the conversion's value from the values, of the type its length
// and type name, and prints it.
std::string convert(Conversion& c, va_list* args) {
  const std::string& len = c.length;
  bool is_long = len == "l", is_long_long = len == "ll" || len == "j" || len == "q", is_size = len == "z" || len == "t";
  switch (c.type) {
    case 'd':
    case 'i':
      if (is_long || is_size) return print(c, va_arg(*args, long));
      if (is_long_long) return print(c, va_arg(*args, long long));
      return print(c, va_arg(*args, int));
    case 'u':
    case 'x':
    case 'X':
    case 'o':
      if (is_long) return print(c, va_arg(*args, unsigned long));
      if (is_long_long) return print(c, va_arg(*args, unsigned long long));
      if (is_size) return print(c, va_arg(*args, size_t));
      return print(c, va_arg(*args, unsigned int));
    case 'c':
      return print(c, va_arg(*args, int));
    case 's': {
      const char* s = va_arg(*args, const char*);
      return print(c, s ? s : "(null)");
    }
    case 'p':
      return print(c, va_arg(*args, void*));
    case 'f':
    case 'F':
    case 'e':
    case 'E':
    case 'g':
    case 'G':
    case 'a':
    case 'A':
      if (len == "L") return print(c, va_arg(*args, long double));
      return print(c, va_arg(*args, double));
    default:
      c.unknown = true;
      return std::string();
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
  va_list args;
  va_copy(args, ap);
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
    if (p[1] == '%') {
      pending.push_back('%');
      p += 2;
      continue;
    }
    const char* start = p;
    Conversion c;
    if (!read_conversion(&p, &args, &c)) {
      pending.append(start);
      break;
    }
    std::string piece = convert(c, &args);
    // Unknown conversion: shown as written, consumes nothing.
    if (c.unknown) piece.assign(start, static_cast<size_t>(p - start));
    pending += piece;
  }
  va_end(args);
  if (!pending.empty()) sink.text(pending);
}

}  // namespace od

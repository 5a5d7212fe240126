/*
 * Reads a colour name word by word, keeping foreground, background, bright and blink. A modifier
 * counts for the colours after it, and "on" sends later colours to the background. There bright
 * and dark are ignored but flashing still counts. The byte is packed only after the last word.
 */
#include "colour.h"

#include <cctype>
#include <string>

namespace od {
namespace {

std::string lower_word(std::string_view w) {
  std::string s(w);
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Colour words and their PC colour numbers; -1 marks words that are not colours.
int colour_number(const std::string& w, bool* forces_bright) {
  *forces_bright = false;
  if (w == "black") return 0;
  if (w == "blue") return 1;
  if (w == "green") return 2;
  if (w == "cyan") return 3;
  if (w == "red") return 4;
  if (w == "magenta") return 5;
  if (w == "brown") return 6;
  if (w == "yellow") {
    *forces_bright = true;
    return 6;
  }
  if (w == "white" || w == "grey" || w == "gray") return 7;
  return -1;
}

}  // namespace

bool parse_colour_name(std::string_view name, uint8_t* attribute) {
  int fg = 7, bg = 0;
  bool bright = false, blink = false;
  bool on_background = false;
  bool dark_given = false;
  bool any_known = false, any_word = false;
  size_t i = 0;
  while (i < name.size()) {
    while (i < name.size() && std::isspace(static_cast<unsigned char>(name[i]))) ++i;
    size_t start = i;
    while (i < name.size() && !std::isspace(static_cast<unsigned char>(name[i]))) ++i;
    if (start == i) break;
    any_word = true;
    std::string w = lower_word(name.substr(start, i - start));
    bool yellow = false;
    int c = colour_number(w, &yellow);
    bool known = true;
    if (c >= 0) {
      if (on_background) {
        bg = c;
      } else {
        fg = c;
        // "yellow" alone gives 14; "dark yellow" keeps brown, 6.
        if (yellow) bright = !dark_given;
        // The PC's colour 8 is "dark grey".
        if (dark_given && (w == "grey" || w == "gray")) {
          fg = 0;
          bright = true;
        }
      }
    } else if (w == "bright" || w == "light" || w == "high") {
      if (!on_background) bright = true;
    } else if (w == "dark" || w == "low") {
      if (!on_background) {
        bright = false;
        dark_given = true;
      }
    } else if (w == "flashing" || w == "blinking") {
      blink = true;
    } else if (w == "on") {
      on_background = true;
    } else {
      known = false;  // a misspelt word is passed over
    }
    any_known = any_known || known;
  }
  // An empty name yields 7; "brigth" alone returns false; "brigth red" yields 4.
  if (any_word && !any_known) return false;
  *attribute = static_cast<uint8_t>((fg & 7) | (bright ? 0x08 : 0) | ((bg & 7) << 4) | (blink ? 0x80 : 0));
  return true;
}

}  // namespace od

// The line editor for callers without ANSI: numbered lines typed key by
// key, with word wrap, Tab, Backspace and Delete.
#include <cstring>
#include <string>

#include "doorlib/opendoor.h"
#include "messages/messages.h"

namespace messages {

namespace {

constexpr int kCtrlC = 3;
constexpr int kBackspace = 8;
constexpr int kTab = 9;
constexpr int kCtrlK = 11;
constexpr int kEnter = 13;
constexpr int kCtrlZ = 26;
constexpr int kEscape = 27;
constexpr int kDelete = 127;

// The last line has no room for another character: the key is refused,
// never wrapped onto a line that is not there. The first refusal says why
// and shows the line again; more refusals in a row only ring the bell.
void refuse_at_limit(bool again, int max_lines, const char* line, size_t line_len, const char* word, size_t word_len) {
  if (again) {
    od_putch(7);
    return;
  }
  od_printf("\r\nThe message is full (%d lines): Ctrl-Z saves it, Backspace makes room.\r\n", max_lines);
  od_printf("%2u: ", static_cast<unsigned>(max_lines));
  for (size_t i = 0; i < line_len; ++i)
    if (static_cast<unsigned char>(line[i]) >= 32) od_putch(static_cast<unsigned char>(line[i]));
  for (size_t i = 0; i < word_len; ++i) od_putch(static_cast<unsigned char>(word[i]));
}

}  // namespace

int line_editor(Context& ctx, int width, int max_lines) {
  if (width > 80 || width < 2) width = 80;
  const size_t w = static_cast<size_t>(width);
  // The buffer holds max_lines + 1 slots of `width` bytes.
  const int slots = static_cast<int>(kMessageBufferSize / w);
  if (max_lines > slots - 1) max_lines = slots - 1;
  if (max_lines < 1) max_lines = 1;
  const int m = max_lines;

  char* buffer = ctx.buffer;
  clear_message_buffer(ctx);
  auto slot = [&](int i) { return buffer + static_cast<size_t>(i) * w; };

  int line = 0;         // current slot and line number
  size_t line_len = 0;  // characters of the line before the word being typed
  int shown = -1;       // line number last shown
  int repeat = 0;       // synthetic keys still to come
  int key = 0;          // the key being handled (repeated while repeat > 0)
  bool ending = false;
  bool refused = false;  // the last key was refused at the end of the last line

  while (!ending && line < m) {
    char* cur = slot(line);
    if (line != shown) {
      od_printf("\r\n");
      od_printf("%2u: ", static_cast<unsigned>(line + 1));
      for (const char* p = cur; *p; ++p)
        if (static_cast<unsigned char>(*p) >= 32) od_putch(static_cast<unsigned char>(*p));
      shown = line;
    }

    // One word: its characters, ended by a delimiter, Enter, a save key or
    // by reaching the wrap point.
    char word[81];
    size_t word_len = 0;
    bool enter = false;
    while (line_len + word_len + 5 < w) {
      if (repeat > 0) {
        --repeat;
      } else {
        key = od_get_key(true);
        if (key == 0) return 0;  // no caller any more
      }
      if (key == kCtrlZ || key == kCtrlK || key == kEscape) {
        ending = true;
        break;
      }
      if (key == kCtrlC) return 0;
      if (key == kEnter) {
        enter = true;
        break;
      }
      if (key == kTab) {
        // The Tab enters nothing itself; the repeats enter blanks up to the
        // next multiple of 8.
        repeat = static_cast<int>(8 - ((line_len + word_len) % 8));
        key = ' ';
        continue;
      }
      if (key == kDelete) {
        // The repeats erase the whole line, the word being typed included.
        repeat = static_cast<int>(line_len + word_len);
        key = kBackspace;
        continue;
      }
      if (key == kBackspace) {
        if (word_len > 0)
          --word_len;
        else if (line_len > 0)
          --line_len;
        else
          continue;
        od_printf("\b \b");
        continue;
      }
      if (key < 32 || key > 255) continue;
      if (line == m - 1 && line_len + word_len + 1 + 5 >= w) {
        refuse_at_limit(refused, m, cur, line_len, word, word_len);
        refused = true;
        repeat = 0;
        continue;
      }
      refused = false;
      od_putch(key);
      word[word_len++] = static_cast<char>(key);
      if (key == ' ' || key == ',' || key == ';') break;
    }

    cur[line_len] = '\0';  // drops characters erased with Backspace
    if (line_len + word_len + 5 < w) {
      std::memcpy(cur + line_len, word, word_len);
      line_len += word_len;
      cur[line_len] = '\0';
    } else {
      // The word wraps: off this line on screen, onto the next one.
      for (size_t i = 0; i < word_len; ++i) od_putch('\b');
      for (size_t i = 0; i < word_len; ++i) od_putch(' ');
      if (line_len == 0) std::strcpy(cur, " ");
      ++line;
      cur = slot(line);
      std::memcpy(cur, word, word_len);
      cur[word_len] = '\0';
      line_len = word_len;
    }
    if (enter) {
      std::strcat(cur, "\r\n");
      ++line;
      line_len = 0;
    }
  }

  if (*slot(line) == '\0') std::strcpy(slot(line), "\r\n");
  while (*slot(line) != '\0' && line < m) ++line;

  // All lines as one text in the buffer: a wrapped line carries no line
  // end, so a reader shows it joined to the next one.
  std::string text(slot(0));
  for (int i = 1; i < line; ++i) text += slot(i);
  set_message_text(ctx, text.data(), text.size());
  return line;
}

}  // namespace messages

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

// The editor's state while the caller types: the buffer holds max_lines + 1
// slots of `width` bytes, one line each.
class LineEditor {
 public:
  LineEditor(Context& ctx, int width, int max_lines) : ctx_(ctx) {
    if (width > 80 || width < 2) width = 80;
    w_ = static_cast<size_t>(width);
    const int slots = static_cast<int>(kMessageBufferSize / w_);
    if (max_lines > slots - 1) max_lines = slots - 1;
    if (max_lines < 1) max_lines = 1;
    m_ = max_lines;
  }

  // The number of lines, or 0 when the caller aborted or went.
  int run() {
    clear_message_buffer(ctx_);
    while (line_ < m_) {
      show_line();
      Word word = read_word();
      if (word == Word::kAbort) return 0;
      place_word(word == Word::kEnter);
      if (word == Word::kSave) break;
    }
    return finish();
  }

 private:
  // How the typing of a word ended: a delimiter or the wrap point, Enter,
  // a save key, or Ctrl-C (or no caller any more).
  enum class Word { kDelimited, kEnter, kSave, kAbort };

  char* slot(int i) { return ctx_.buffer + static_cast<size_t>(i) * w_; }

  void show_line() {
    if (line_ == shown_) return;
    od_printf("\r\n");
    od_printf("%2u: ", static_cast<unsigned>(line_ + 1));
    for (const char* p = slot(line_); *p; ++p)
      if (static_cast<unsigned char>(*p) >= 32) od_putch(static_cast<unsigned char>(*p));
    shown_ = line_;
  }

  // One word: its characters, ended by a delimiter, Enter, a save key or by
  // reaching the wrap point.
  Word read_word() {
    word_len_ = 0;
    while (line_len_ + word_len_ + 5 < w_) {
      if (repeat_ > 0) {
        --repeat_;
      } else {
        key_ = od_get_key(true);
        if (key_ == 0) return Word::kAbort;  // no caller any more
      }
      if (key_ == kCtrlZ || key_ == kCtrlK || key_ == kEscape) return Word::kSave;
      if (key_ == kCtrlC) return Word::kAbort;
      if (key_ == kEnter) return Word::kEnter;
      if (edit_key() || key_ < 32 || key_ > 255) continue;
      if (line_ == m_ - 1 && line_len_ + word_len_ + 1 + 5 >= w_) {
        refuse_at_limit(refused_, m_, slot(line_), line_len_, word_, word_len_);
        refused_ = true;
        repeat_ = 0;
        continue;
      }
      refused_ = false;
      od_putch(key_);
      word_[word_len_++] = static_cast<char>(key_);
      if (key_ == ' ' || key_ == ',' || key_ == ';') break;
    }
    return Word::kDelimited;
  }

  // Tab, Delete and Backspace; true when the key was one of them.
  bool edit_key() {
    if (key_ == kTab) {
      // The Tab enters nothing itself; the repeats enter blanks up to the
      // next multiple of 8.
      repeat_ = static_cast<int>(8 - ((line_len_ + word_len_) % 8));
      key_ = ' ';
      return true;
    }
    if (key_ == kDelete) {
      // The repeats erase the whole line, the word being typed included.
      repeat_ = static_cast<int>(line_len_ + word_len_);
      key_ = kBackspace;
      return true;
    }
    if (key_ != kBackspace) return false;
    if (word_len_ > 0)
      --word_len_;
    else if (line_len_ > 0)
      --line_len_;
    else
      return true;
    od_printf("\b \b");
    return true;
  }

  // The word typed goes on the line, or wraps onto the next one.
  void place_word(bool enter) {
    char* cur = slot(line_);
    cur[line_len_] = '\0';  // drops characters erased with Backspace
    if (line_len_ + word_len_ + 5 < w_) {
      std::memcpy(cur + line_len_, word_, word_len_);
      line_len_ += word_len_;
      cur[line_len_] = '\0';
    } else {
      // The word wraps: off this line on screen, onto the next one.
      for (size_t i = 0; i < word_len_; ++i) od_putch('\b');
      for (size_t i = 0; i < word_len_; ++i) od_putch(' ');
      if (line_len_ == 0) std::strcpy(cur, " ");
      ++line_;
      cur = slot(line_);
      std::memcpy(cur, word_, word_len_);
      cur[word_len_] = '\0';
      line_len_ = word_len_;
    }
    if (enter) {
      std::strcat(cur, "\r\n");
      ++line_;
      line_len_ = 0;
    }
  }

  // All lines as one text in the buffer: a wrapped line carries no line
  // end, so a reader shows it joined to the next one.
  int finish() {
    if (*slot(line_) == '\0') std::strcpy(slot(line_), "\r\n");
    while (*slot(line_) != '\0' && line_ < m_) ++line_;
    std::string text(slot(0));
    for (int i = 1; i < line_; ++i) text += slot(i);
    set_message_text(ctx_, text.data(), text.size());
    return line_;
  }

  Context& ctx_;
  size_t w_ = 80;
  int m_ = 1;
  int line_ = 0;          // current slot and line number
  size_t line_len_ = 0;   // characters of the line before the word being typed
  int shown_ = -1;        // line number last shown
  int repeat_ = 0;        // synthetic keys still to come
  int key_ = 0;           // the key being handled (repeated while repeat_ > 0)
  bool refused_ = false;  // the last key was refused at the end of the last line
  char word_[81] = {};
  size_t word_len_ = 0;
};

}  // namespace

int line_editor(Context& ctx, int width, int max_lines) { return LineEditor(ctx, width, max_lines).run(); }

}  // namespace messages

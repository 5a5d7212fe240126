// Showing one message: the sender's header and the whole text, page by page.
#include <string>
#include <vector>

#include "core/league_file.h"
#include "core/screens.h"
#include "doorlib/format.h"
#include "doorlib/opendoor.h"
#include "messages/messages.h"

namespace messages {

namespace {

constexpr int kPageRows = 15;
// A row never reaches the last column, so no terminal wraps it on its own
// (some wrap at once when the 80th column is written).
constexpr int kRowWidth = 79;

void show_header(const Context& ctx, const PlayerMessage& msg, bool continued) {
  std::string bbs = core::BbsName(ctx.league(), home_bbs(ctx.league(), msg.sender_bbs));
  if (od_control.ansi_capable) {
    od_set_cursor(6, 7);
    if (continued)
      od_printf("`cyan`From: `bright cyan`%s`cyan` on `bright cyan`%s`cyan` <`bright cyan`Continued`cyan`>\n\r\n\r",
                msg.sender_handle.c_str(), bbs.c_str());
    else
      od_printf("`cyan`From: `bright cyan`%s`cyan` on `bright cyan`%s`cyan`\n\r\n\r", msg.sender_handle.c_str(),
                bbs.c_str());
    od_set_cursor(8, 1);
  } else {
    od_printf("`cyan`From: `bright cyan`%s`cyan` on `bright cyan`%s`cyan`\n\r\n\r", msg.sender_handle.c_str(),
              bbs.c_str());
  }
}

// A line of text as the caller sees it: characters, and the colour changes
// that its colour names stand for (they take no room on the screen).
struct Item {
  bool colour;
  unsigned char value;  // the character, or the attribute
};

std::vector<Item> items_of(const std::string& line) {
  std::vector<Item> items;
  od::FormatSink sink;
  sink.text = [&items](const std::string& t) {
    for (char c : t) items.push_back({false, static_cast<unsigned char>(c)});
  };
  sink.colour = [&items](uint8_t a) { items.push_back({true, a}); };
  od::colour_text(line.c_str(), od_control.colour_delimiter, sink);
  return items;
}

// The column after character c, as the terminal moves.
int advance(int col, unsigned char c) {
  switch (c) {
    case 0:
    case 7:
    case 27:
      return col;
    case 8:
      return col > 0 ? col - 1 : 0;
    case 9:
      return (col / 8 + 1) * 8;
    default:
      return col + 1;
  }
}

// Where the rows of a line end: a line wider than a row is broken after its
// last blank that still fits, or at the row's width when it has none.
std::vector<size_t> row_ends(const std::vector<Item>& items) {
  std::vector<size_t> ends;
  size_t start = 0;
  for (;;) {
    int col = 0;
    size_t i = start, after_blank = 0;
    for (; i < items.size(); ++i) {
      if (items[i].colour) continue;
      int next = advance(col, items[i].value);
      if (next > kRowWidth) break;
      col = next;
      if (items[i].value == ' ') after_blank = i + 1;
    }
    if (i == items.size()) {
      ends.push_back(i);
      return ends;
    }
    size_t end = after_blank > start ? after_blank : i;
    if (end == start) end = start + 1;
    ends.push_back(end);
    start = end;
  }
}

class TextPages {
 public:
  TextPages(const Context& ctx, const PlayerMessage& msg) : ctx_(ctx), msg_(msg) {}

  // Shows one line of the text, in as many rows as it needs.
  void line(const std::string& text) {
    std::vector<Item> items = items_of(text);
    size_t start = 0;
    for (size_t end : row_ends(items)) {
      row(items, start, end);
      start = end;
    }
  }

 private:
  void row(const std::vector<Item>& items, size_t start, size_t end) {
    if (rows_ == kPageRows) {
      core::press_any_key();
      od_clr_scr();
      core::show_screen("QAX_15");
      show_header(ctx_, msg_, true);
      rows_ = 0;
    }
    std::string text;
    for (size_t i = start; i < end; ++i) {
      if (!items[i].colour) {
        text.push_back(static_cast<char>(items[i].value));
        continue;
      }
      od_disp_str(text.c_str());
      text.clear();
      od_set_attrib(items[i].value);
    }
    text += "\r\n";
    od_disp_str(text.c_str());
    ++rows_;
  }

  const Context& ctx_;
  const PlayerMessage& msg_;
  int rows_ = 0;
};

}  // namespace

void show_message(const Context& ctx, const PlayerMessage& msg) {
  od_clr_scr();
  core::show_screen("QAX_15");
  show_header(ctx, msg, false);
  // The text in the buffer, whole, with the line ends it was stored with:
  // CR LF (as the editors write them) ends a line, and so does a carriage
  // return or a line feed alone. Colour names in it act, every other
  // character is shown as it is.
  const char* text = ctx.buffer;
  size_t n = message_length(ctx);
  TextPages pages(ctx, msg);
  std::string line;
  for (size_t i = 0; i < n; ++i) {
    if (text[i] != '\r' && text[i] != '\n') {
      line.push_back(text[i]);
      continue;
    }
    if (text[i] == '\r' && i + 1 < n && text[i + 1] == '\n') ++i;
    pages.line(line);
    line.clear();
  }
  pages.line(line);
  core::press_any_key();
}

}  // namespace messages

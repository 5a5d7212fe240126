// Seeds of the frame target: drawing scripts in the operation codes of
// fuzz/frame.cpp, as the door draws its screens (a clear, colours, a
// window, a box, a shipped ANSI screen, the answerback test's ENQ), for
// every caller.
#include <string>

#include "seeds.h"

namespace {

// The operation codes of fuzz/frame.cpp, in its order.
enum Op {
  kText,
  kColourText,
  kPrintf,
  kPutch,
  kAttr,
  kColour,
  kCursor,
  kRepeat,
  kClear,
  kSave,
  kRestore,
  kWindow,
  kWindowRemove,
  kBox,
  kEmu,
  kControl,
  kLineEnd,
  kFlush,
  kKeyCheck,
  kNoise,
  kBoxChars,
};

class Script {
 public:
  explicit Script(unsigned char caller) { s_.push_back(static_cast<char>(caller)); }
  const std::string& bytes() const { return s_; }

  Script& op(Op o) { return put(o); }
  // Text of any length, in pieces of at most 48 bytes.
  Script& text(const std::string& t, Op o = kText, size_t piece = 48) {
    for (size_t at = 0; at < t.size(); at += piece) {
      std::string p = t.substr(at, piece);
      put(o).put(static_cast<unsigned>(p.size() - 1));
      s_ += p;
    }
    return *this;
  }
  Script& emu(const std::string& t) { return text(t, kEmu, 24); }
  Script& printf(unsigned format, const std::string& t) {
    put(kPrintf).put(format).put(static_cast<unsigned>(t.size() - 1));
    s_ += t;
    return *this;
  }
  Script& attr(unsigned a) { return put(kAttr).put(a); }
  Script& at(unsigned row, unsigned col) { return put(kCursor).put(row).put(col); }
  Script& repeat(unsigned char ch, unsigned n) { return put(kRepeat).put(ch).put(n); }
  Script& window(unsigned left, unsigned top, unsigned width, unsigned height, const std::string& title) {
    put(kWindow).put(left - 1).put(top - 1).put(width).put(height).put(static_cast<unsigned>(title.size()));
    s_ += title;
    return put(0x1F).put(0x1E).put(0x17);
  }
  Script& box(unsigned left, unsigned top, unsigned right, unsigned bottom) {
    return put(kBox).put(left).put(top).put(right).put(bottom);
  }
  Script& control(unsigned ch) { return put(kControl).put(ch); }
  Script& line_end(unsigned which) { return put(kLineEnd).put(which); }
  Script& noise(const std::string& t) {
    put(kNoise).put(static_cast<unsigned>(t.size()));
    s_ += t;
    return *this;
  }

 private:
  Script& put(unsigned b) {
    s_.push_back(static_cast<char>(b));
    return *this;
  }
  std::string s_;
};

// A menu screen: a clear, a title bar, rows of coloured text, a prompt.
Script& menu(Script& s) {
  s.op(kClear).attr(0x1F).text("Tarnwick v1.10").line_end(0);
  for (unsigned r = 3; r < 9; ++r) {
    s.at(r, 5).attr(0x74).text("Row ").attr(0x78).text("\xb3").attr(0x70).text(" text");
  }
  s.at(20, 1).printf(3, "Prompt: ").op(kFlush);
  return s;
}

}  // namespace

void frame_seeds() {
  const std::string ansi_screen = seeds_source_file("data/QAX_FC_7.ANS");
  struct Caller {
    unsigned char mode;
    const char* name;
  } callers[] = {{0, "ascii"}, {1, "ansi"}, {2, "avatar"}, {4, "ascii-utf8"}, {5, "ansi-utf8"}, {6, "avatar-utf8"}};
  for (const Caller& c : callers) {
    std::string name = c.name;
    Script drawing(c.mode);
    menu(drawing);
    drawing.op(kSave).window(20, 8, 23, 5, "Make your choice").at(10, 22).text("P)lay  Q)uit").op(kKeyCheck);
    drawing.box(5, 14, 40, 18).at(16, 7).repeat(0xC4, 30).op(kFlush).op(kWindowRemove).op(kFlush);
    drawing.op(kRestore).op(kFlush);
    seeds_write("frame", "menu-" + name, drawing.bytes());

    Script screen(c.mode);
    screen.op(kClear).emu(ansi_screen).op(kFlush).text("`bright cyan`Hello `red on white`there``", kColourText);
    screen.noise("line noise here").op(kFlush);
    seeds_write("frame", "ansi-screen-" + name, screen.bytes());

    // Text that wraps and scrolls, tabs, backspaces, cards' glyphs.
    Script stream(c.mode);
    stream.op(kClear);
    for (int i = 0; i < 30; ++i) {
      stream.text("Line " + std::to_string(i) + "\t\x03\x04\x05\x06 cards ").line_end(i % 2 ? 0 : 1);
      if (i % 7 == 0) stream.op(kFlush);
    }
    stream.text(std::string(100, 'w')).line_end(3).line_end(4).op(kFlush);
    seeds_write("frame", "stream-" + name, stream.bytes());

    // The answerback test: ENQ at the cursor, then the menu again.
    Script answerback(c.mode);
    menu(answerback);
    answerback.at(24, 1).control(5).at(24, 1).text("Press a key").op(kKeyCheck);
    seeds_write("frame", "answerback-" + name, answerback.bytes());
  }
}

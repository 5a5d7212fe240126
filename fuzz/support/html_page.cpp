/*
 * Checks that a generated page is well-formed UTF-8 in one narrow form of HTML, and reads its
 * title and tables into an HtmlPage. read_html_page checks the encoding, then Reader walks the
 * bytes from the doctype on, alternating text up to the next < with a start or end tag. open_
 * holds the chain of open elements, and each new element is checked against kRules. seen_ enforces
 * the elements allowed only once. entered and left point collecting_ at the title or the current
 * cell, and text appends its decoded characters there. Every step returns either an empty string
 * or the first problem with its byte offset.
 */
#include "html_page.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <set>

namespace tw_fuzz {

namespace {

// The elements of the page: where each may stand, which attributes it may
// carry, whether it holds text (escaped) or raw text (the style sheet), or
// nothing (void). Whitespace between tags is allowed anywhere.
struct Rule {
  const char* name;
  const char* parents;  // blank-separated; "" for the root
  const char* attributes;
  // text allows non-blank text directly inside; raw means the content is skipped up to the closing
  // tag; is_void means no content and no end tag.
  bool text;
  bool raw;
  bool is_void;
};

// Names here must be lowercase, because name() reads only a to z, digits and '-'.
const Rule kRules[] = {
    {"html", "", "lang", false, false, false},
    {"head", "html", "", false, false, false},
    {"body", "html", "", false, false, false},
    {"meta", "head", "charset name content", false, false, true},
    {"title", "head", "", true, false, false},
    {"style", "head", "", false, true, false},
    {"main", "body", "", false, false, false},
    {"h1", "main", "", true, false, false},
    {"h2", "main", "", true, false, false},
    {"p", "main", "class", true, false, false},
    {"span", "h1 h2 p td th", "class", true, false, false},
    {"time", "p", "datetime", true, false, false},
    {"div", "main", "class", false, false, false},
    {"table", "div main", "class", false, false, false},
    {"thead", "table", "", false, false, false},
    {"tbody", "table", "", false, false, false},
    {"tr", "thead tbody", "", false, false, false},
    {"th", "tr", "class", true, false, false},
    {"td", "tr", "class colspan", true, false, false},
};

// Elements the page holds exactly once.
const char* const kOnce[] = {"html", "head", "body", "title", "main"};

const Rule* rule_of(const std::string& name) {
  for (const Rule& r : kRules)
    if (name == r.name) return &r;
  return nullptr;
}

// Padding with blanks matches whole words only: "td" is found in "h1 h2 p td th" but "t" is not.
// An empty word matches an empty list, which is why attribute rejects an empty name first.
bool listed(const char* list, const std::string& word) {
  std::string padded = std::string(" ") + list + " ";
  return padded.find(" " + word + " ") != std::string::npos;
}

// CR is not a blank, so a CR between tags counts as text and fails outside elements that hold
// text.
bool blank(char c) { return c == ' ' || c == '\n' || c == '\t'; }

// A code point that may stand in the page's text.
bool allowed_code_point(uint32_t cp) {
  if (cp == '\n' || cp == '\t') return true;
  if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) return false;
  if (cp >= 0xD800 && cp <= 0xDFFF) return false;
  // Rejects the noncharacters U+FDD0 to U+FDEF and every code point ending in FFFE or FFFF, in any
  // plane.
  if ((cp >= 0xFDD0 && cp <= 0xFDEF) || (cp & 0xFFFE) == 0xFFFE) return false;
  return cp <= 0x10FFFF;
}

// Writes one to four bytes; reference passes only code points already accepted by
// allowed_code_point.
void put_utf8(std::string* out, uint32_t cp) {
  if (cp < 0x80) {
    out->push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

class Reader {
 public:
  Reader(const std::string& s, HtmlPage* page) : s_(s), page_(page) {}
  std::string read();

 private:
  std::string error(const std::string& what) const { return what + " at byte " + std::to_string(at_); }
  std::string text(size_t end);
  std::string reference(std::string* decoded);
  std::string start_tag();
  std::string end_tag();
  std::string attribute(const Rule& rule, std::set<std::string>* seen);
  std::string name();
  void entered(const std::string& name);
  void left(const std::string& name);

  // Held by reference, so the string must outlive the Reader.
  const std::string& s_;
  HtmlPage* page_;
  size_t at_ = 0;
  std::vector<std::string> open_;
  std::set<std::string> seen_;
  std::string* collecting_ = nullptr;  // the text being gathered: the title or a cell
  std::string cell_;
  // Set at each <tr>: cells of a row directly under <thead> go to the table's head, the others to
  // its last row.
  bool in_head_row_ = false;
};

std::string Reader::read() {
  static const char kDoctype[] = "<!DOCTYPE html>";
  // The doctype must be the very first bytes, in exactly this case, with no BOM or blank before
  // it.
  if (s_.compare(0, std::strlen(kDoctype), kDoctype) != 0) return error("no <!DOCTYPE html> first");
  at_ = std::strlen(kDoctype);
  while (at_ < s_.size()) {
    size_t lt = s_.find('<', at_);
    if (lt == std::string::npos) lt = s_.size();
    std::string problem = text(lt);
    if (!problem.empty()) return problem;
    if (at_ >= s_.size()) break;
    // A comment or any other <! markup reaches start_tag, reads an empty name and fails as an
    // unknown element.
    problem = s_.compare(at_, 2, "</") == 0 ? end_tag() : start_tag();
    if (!problem.empty()) return problem;
  }
  if (!open_.empty()) return error("<" + open_.back() + "> is not closed");
  for (const char* once : kOnce)
    if (!seen_.count(once)) return error(std::string("no <") + once + ">");
  return "";
}

// Text up to `end`: escaped, and only where text may stand.
std::string Reader::text(size_t end) {
  bool only_blanks = true;
  std::string decoded;
  while (at_ < end) {
    char c = s_[at_];
    // Text may hold < only as a reference, and a raw > is refused as well.
    if (c == '>') return error("a raw > in text");
    if (c == '&') {
      std::string problem = reference(&decoded);
      if (!problem.empty()) return problem;
      only_blanks = false;
      continue;
    }
    if (!blank(c)) only_blanks = false;
    decoded.push_back(c);
    ++at_;
  }
  // Blank-only text between tags is still appended, so spaces inside a cell or the title stay in
  // the gathered text.
  if (collecting_) *collecting_ += decoded;
  if (only_blanks) return "";
  // Only the innermost open element counts, so text directly inside <tr> fails even though a <td>
  // could hold it.
  const Rule* r = open_.empty() ? nullptr : rule_of(open_.back());
  if (!r || !r->text) return error("text outside an element that holds text");
  return "";
}

std::string Reader::reference(std::string* decoded) {
  static const struct {
    const char* text;
    char c;
  } kNamed[] = {{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&#39;", '\''}};
  for (const auto& n : kNamed) {
    if (s_.compare(at_, std::strlen(n.text), n.text) == 0) {
      decoded->push_back(n.c);
      at_ += std::strlen(n.text);
      return "";
    }
  }
  // The ; must lie at most 10 bytes after the &, which caps the digits at 7 hex or 8 decimal. That
  // keeps the value small enough for 32 bits.
  size_t semi = s_.find(';', at_);
  if (s_.compare(at_, 2, "&#") != 0 || semi == std::string::npos || semi - at_ > 10)
    return error("an & that starts no character reference");
  bool hex = at_ + 2 < s_.size() && (s_[at_ + 2] == 'x' || s_[at_ + 2] == 'X');
  // For example, &#x263A; gives the digits 263A, so U+263A is appended as E2 98 BA.
  std::string digits = s_.substr(at_ + (hex ? 3 : 2), semi - at_ - (hex ? 3 : 2));
  if (digits.empty() || digits.find_first_not_of(hex ? "0123456789abcdefABCDEF" : "0123456789") != std::string::npos)
    return error("a malformed character reference");
  uint32_t cp = static_cast<uint32_t>(std::stoul(digits, nullptr, hex ? 16 : 10));
  if (!allowed_code_point(cp)) return error("a reference to a character that may not stand in HTML");
  put_utf8(decoded, cp);
  at_ = semi + 1;
  return "";
}

std::string Reader::name() {
  size_t begin = at_;
  while (at_ < s_.size() &&
         ((s_[at_] >= 'a' && s_[at_] <= 'z') || (s_[at_] >= '0' && s_[at_] <= '9') || (at_ > begin && s_[at_] == '-')))
    ++at_;
  return s_.substr(begin, at_ - begin);
}

std::string Reader::attribute(const Rule& rule, std::set<std::string>* seen) {
  // start_tag calls this only when at_ sits on a blank, so a second blank before the name gives an
  // empty name, which fails.
  ++at_;  // the blank
  std::string attr = name();
  if (attr.empty() || !listed(rule.attributes, attr))
    return error("the attribute '" + attr + "' on <" + rule.name + ">");
  if (!seen->insert(attr).second) return error("the attribute " + attr + " twice");
  if (s_.compare(at_, 2, "=\"") != 0) return error("an attribute value not in double quotes");
  at_ += 2;
  std::string value;
  while (at_ < s_.size() && s_[at_] != '"') {
    if (s_[at_] == '<' || s_[at_] == '>') return error("a raw < or > in an attribute value");
    if (s_[at_] == '&') {
      std::string problem = reference(&value);
      if (!problem.empty()) return problem;
      continue;
    }
    value.push_back(s_[at_++]);
  }
  if (at_ >= s_.size()) return error("an attribute value that does not end");
  ++at_;
  // The comparison happens after references are decoded, so &#117;tf-8 also passes.
  if (attr == "charset" && value != "utf-8") return error("a charset other than utf-8");
  return "";
}

std::string Reader::start_tag() {
  ++at_;
  std::string tag = name();
  const Rule* rule = rule_of(tag);
  if (!rule) return error("the element <" + tag + ">");
  std::string parent = open_.empty() ? "" : open_.back();
  // The root element needs an empty parents list; any other element needs its parent named in its
  // list.
  if (parent.empty() ? *rule->parents != '\0' : !listed(rule->parents, parent))
    return error("<" + tag + "> inside " + (parent.empty() ? std::string("nothing") : "<" + parent + ">"));
  if (std::find(std::begin(kOnce), std::end(kOnce), tag) != std::end(kOnce) && seen_.count(tag))
    return error("a second <" + tag + ">");
  if (tag == "body" && !seen_.count("head")) return error("<body> before <head>");
  seen_.insert(tag);
  std::set<std::string> attributes;
  while (at_ < s_.size() && s_[at_] == ' ') {
    std::string problem = attribute(*rule, &attributes);
    if (!problem.empty()) return problem;
  }
  // Nothing but '>' may follow the attributes, so a self-closing slash fails.
  if (at_ >= s_.size() || s_[at_] != '>') return error("a malformed <" + tag + "> tag");
  ++at_;
  if (rule->is_void) return "";
  if (rule->raw) {
    std::string close = "</" + tag + ">";
    size_t end = s_.find(close, at_);
    // The first matching close tag ends a raw element, and any other </ inside it fails. Raw and
    // void elements are never pushed on open_, so no end tag can close them.
    if (end == std::string::npos || s_.substr(at_, end - at_).find("</") != std::string::npos)
      return error("<" + tag + "> does not end with " + close);
    at_ = end + close.size();
    return "";
  }
  open_.push_back(tag);
  entered(tag);
  return "";
}

std::string Reader::end_tag() {
  at_ += 2;
  std::string tag = name();
  if (at_ >= s_.size() || s_[at_] != '>') return error("a malformed </" + tag + "> tag");
  ++at_;
  if (open_.empty() || open_.back() != tag)
    return error("</" + tag + "> closes " + (open_.empty() ? std::string("nothing") : "<" + open_.back() + ">"));
  open_.pop_back();
  left(tag);
  return "";
}

void Reader::entered(const std::string& tag) {
  if (tag == "title") collecting_ = &page_->title;
  if (tag == "table") page_->tables.emplace_back();
  if (tag == "tr") {
    // open_ already holds this tr, so the entry two from the top is its parent.
    in_head_row_ = open_.size() >= 2 && open_[open_.size() - 2] == "thead";
    // The rules place tr only under thead or tbody, and those only inside a table, so
    // tables.back() exists here.
    if (!in_head_row_) page_->tables.back().rows.emplace_back();
  }
  if (tag == "td" || tag == "th") {
    cell_.clear();
    collecting_ = &cell_;
  }
}

void Reader::left(const std::string& tag) {
  if (tag == "title") collecting_ = nullptr;
  if (tag == "td" || tag == "th") {
    HtmlTable& t = page_->tables.back();
    (in_head_row_ ? t.head : t.rows.back()).push_back(cell_);
    collecting_ = nullptr;
  }
}

}  // namespace

std::string check_text_utf8(const std::string& bytes) {
  size_t i = 0;
  while (i < bytes.size()) {
    unsigned char b = static_cast<unsigned char>(bytes[i]);
    // n is the number of continuation bytes. The lead byte keeps its low 6 - n bits, and each
    // continuation byte adds 6 more.
    int n = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
    if (n < 0) return "a byte that starts no UTF-8 character at byte " + std::to_string(i);
    if (i + static_cast<size_t>(n) >= bytes.size() && n > 0) return "a cut UTF-8 character at the end";
    uint32_t cp = n == 0 ? b : b & (0x3F >> n);
    for (int k = 1; k <= n; ++k) {
      unsigned char c = static_cast<unsigned char>(bytes[i + static_cast<size_t>(k)]);
      if ((c & 0xC0) != 0x80) return "a cut UTF-8 character at byte " + std::to_string(i);
      cp = (cp << 6) | (c & 0x3F);
    }
    static const uint32_t kLeast[4] = {0, 0x80, 0x800, 0x10000};
    // C0 AF decodes to 0x2F, below the 0x80 a two-byte form needs, so it fails as overlong. Values
    // above 0x10FFFF and surrogates fail in allowed_code_point.
    if (cp < kLeast[n]) return "an overlong UTF-8 form at byte " + std::to_string(i);
    if (!allowed_code_point(cp)) return "U+" + std::to_string(cp) + " (decimal) at byte " + std::to_string(i);
    i += static_cast<size_t>(n) + 1;
  }
  return "";
}

std::string read_html_page(const std::string& bytes, HtmlPage* page) {
  *page = HtmlPage();
  std::string problem = check_text_utf8(bytes);
  if (!problem.empty()) return problem;
  return Reader(bytes, page).read();
}

}  // namespace tw_fuzz

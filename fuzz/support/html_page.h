// A strict reader for the web standings page: the few elements and
// attributes that page uses, each only where it belongs, every text
// escaped. Anything else is an error. It returns the text of every table's
// body cells, so a harness can compare the rows with what they should say.
#pragma once

#include <string>
#include <vector>

namespace tw_fuzz {

struct HtmlTable {
  std::vector<std::string> head;               // the header cells' text
  std::vector<std::vector<std::string>> rows;  // the body rows' cells, text decoded
};

struct HtmlPage {
  std::string title;  // the title's text, decoded
  std::vector<HtmlTable> tables;
};

// "" when `bytes` is a well-formed page of the expected elements (and fills
// *page); else what is wrong, with the offset.
std::string read_html_page(const std::string& bytes, HtmlPage* page);

// "" when `bytes` is UTF-8 without control characters (but LF and TAB),
// C1 controls or noncharacters; else what is wrong.
std::string check_text_utf8(const std::string& bytes);

}  // namespace tw_fuzz

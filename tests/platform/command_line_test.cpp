// The Windows form of a command line, which every Windows C runtime splits
// back into the same arguments.
#include <gtest/gtest.h>

#include "platform/platform.h"

namespace {

TEST(WindowsCommandLine, QuotesOnlyWhereTheRuntimeNeedsIt) {
  struct Case {
    std::vector<std::string> args;
    const char* line;
  } cases[] = {
      {{"PKZIP.EXE", "-ex", "-m", "OUTBOUND\\TEMPFILE.ZIP", "OUT\\*.*"},
       "PKZIP.EXE -ex -m OUTBOUND\\TEMPFILE.ZIP OUT\\*.*"},               // backslashes in paths stay single
      {{"P", ""}, "P \"\""},                                              // an empty argument is kept
      {{"P", "C:\\Door Folder\\IN\\"}, "P \"C:\\Door Folder\\IN\\\\\""},  // before the closing quote: doubled
      {{"P", "say \"hi\""}, "P \"say \\\"hi\\\"\""},                      // a quote is escaped
      {{"P", "a\\\"b"}, "P \"a\\\\\\\"b\""},  // a backslash before a quote: doubled, then the quote
      {{"P", "tab\there"}, "P \"tab\there\""},
      {{"P", "\\\\server\\share"}, "P \\\\server\\share"},  // leading backslashes without a quote stay as they are
  };
  for (const Case& c : cases) EXPECT_EQ(plat::windows_command_line(c.args), c.line) << c.line;
}

}  // namespace

// Command-line and name rules of PKZIP.EXE and PKUNZIP.EXE.
#include "tools/zip/zipcli.h"

#include <gtest/gtest.h>

#include <set>

using namespace ziptool;
using Words = std::vector<std::string>;

namespace {

struct ZipCase {
  Words words;
  Level level;
  bool move, update;
  std::string archive;
  Words files;
  bool error;
};

// Each row goes through parse_pkzip_args. Rows show that option letters may be combined, as in
// "-MeX", which sets move and the best level at once. A bare "-e" without a following letter or
// digit is an error, while "-e0" chooses store. An archive given with no file words is also an
// error.
TEST(ZipCliPkzip, CommandLines) {
  const ZipCase cases[] = {
      {{"-ex", "-m", "OUTBOUND/TEMPFILE.ZIP", "OUT/*.*"},
       Level::kBest,
       true,
       false,
       "OUTBOUND/TEMPFILE.ZIP",
       {"OUT/*.*"},
       false},
      {{"-ex", "-u", "OUTBOUND/TEMPFILE.ZIP", "FROMBBS.DAT"},
       Level::kBest,
       false,
       true,
       "OUTBOUND/TEMPFILE.ZIP",
       {"FROMBBS.DAT"},
       false},
      // Combined letters, any case, the '/' form, several files.
      {{"-MeX", "a.zip", "x", "y"}, Level::kBest, true, false, "a.zip", {"x", "y"}, false},
      {{"/ex", "/m", "a.zip", "x"}, Level::kBest, true, false, "a.zip", {"x"}, false},
      {{"-e0", "a.zip", "x"}, Level::kStore, false, false, "a.zip", {"x"}, false},
      // A word with a second '/' is a name, not an option.
      {{"/tmp/a.zip", "/tmp/x"}, Level::kNormal, false, false, "/tmp/a.zip", {"/tmp/x"}, false},
      // "--" ends the options: names may start with '-'.
      {{"-m", "--", "-a.zip", "-x"}, Level::kNormal, true, false, "-a.zip", {"-x"}, false},
      // Errors.
      {{"-ex", "-m", "a.zip"}, Level::kBest, true, false, "a.zip", {}, true},
      {{"-ex"}, Level::kBest, false, false, "", {}, true},
      {{"-e", "a.zip", "x"}, Level::kNormal, false, false, "", {}, true},
      {{"-q", "a.zip", "x"}, Level::kNormal, false, false, "", {}, true},
  };
  // SCOPED_TRACE prints the row's words, so a failing check shows which command line caused it,
  // and the error text is streamed beside it.
  for (const ZipCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.words));
    ZipArgs a = parse_pkzip_args(c.words);
    EXPECT_EQ(!a.error.empty(), c.error) << a.error;
    // Rows that expect an error compare nothing else, so their remaining fields are never read.
    if (c.error) continue;
    EXPECT_EQ(a.level, c.level);
    EXPECT_EQ(a.move, c.move);
    EXPECT_EQ(a.update, c.update);
    EXPECT_EQ(a.archive, c.archive);
    EXPECT_EQ(a.files, c.files);
  }
  // "-?" must set help, and "/?" must parse without an error, so the slash form of the help option
  // is accepted too.
  EXPECT_TRUE(parse_pkzip_args({"-?"}).help);
  EXPECT_TRUE(parse_pkzip_args({"/?"}).error.empty());
}

// target is the expected target_dir; an empty string means the row expects no folder to be taken
// from the words.
struct UnzipCase {
  Words words;
  bool overwrite;
  std::string archive;
  Words patterns, excludes;
  std::string target;
  bool error;
};

// is_dir answers the folder question from a fixed list, so the results never depend on what exists
// on disk.
TEST(ZipCliPkunzip, CommandLines) {
  // "IN" and "SOME DIR" exist as folders; nothing else does.
  auto is_dir = [](const std::string& w) { return w == "IN" || w == "SOME DIR"; };
  // A last word becomes the target when it ends in '/' or '\\' or is_dir accepts it. Excludes come
  // from "-x" joined to its pattern or given as the next word. A bare "-x" at the end is an error.
  const UnzipCase cases[] = {
      {{"-o", "FC1.ABC", "FROMBBS.DAT"}, true, "FC1.ABC", {"FROMBBS.DAT"}, {}, "", false},
      {{"-o", "FC1.ABC", "QAX_FC*.DAT", "QAX_FC*.2", "IN/"},
       true,
       "FC1.ABC",
       {"QAX_FC*.DAT", "QAX_FC*.2"},
       {},
       "IN/",
       false},
      {{"-o", "FC1.ABC", "*.exe", "in\\"}, true, "FC1.ABC", {"*.exe"}, {}, "in\\", false},
      {{"-o", "FC1.ABC", "-x*.exe", "-xQAX_FC.2", "-xQAX_FC*.DAT"},
       true,
       "FC1.ABC",
       {},
       {"*.exe", "QAX_FC.2", "QAX_FC*.DAT"},
       "",
       false},
      // The target may be an existing folder without a separator.
      {{"FC1.ABC", "IN"}, false, "FC1.ABC", {}, {}, "IN", false},
      {{"FC1.ABC", "*.DAT", "SOME DIR"}, false, "FC1.ABC", {"*.DAT"}, {}, "SOME DIR", false},
      // A lone archive is never taken for a folder; "-x PATTERN" in two words.
      {{"IN/"}, false, "IN/", {}, {}, "", false},
      {{"/o", "/x", "*.exe", "a.zip"}, true, "a.zip", {}, {"*.exe"}, "", false},
      // Errors.
      {{"-o"}, true, "", {}, {}, "", true},
      {{"a.zip", "-x"}, false, "", {}, {}, "", true},
      {{"-z", "a.zip"}, false, "", {}, {}, "", true},
  };
  for (const UnzipCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.words));
    UnzipArgs a = parse_pkunzip_args(c.words, is_dir);
    EXPECT_EQ(!a.error.empty(), c.error) << a.error;
    if (c.error) continue;
    EXPECT_EQ(a.overwrite, c.overwrite);
    EXPECT_EQ(a.archive, c.archive);
    EXPECT_EQ(a.patterns, c.patterns);
    EXPECT_EQ(a.excludes, c.excludes);
    EXPECT_EQ(a.target_dir, c.target);
  }
}

// Only a whole ".." component counts as the parent folder, so "..DAT" and "a..b" pass, and "." is
// reported as empty. Where several problems overlap, the case chosen shows which check wins:
// "C:\\x" is a drive letter rather than a folder, "/abs" is absolute, and "a/../../b" is a parent
// folder. The key name is caught in any case, but "QAX_FC.KEY.DAT" passes.
TEST(ZipCliNames, OnlyBareNamesPass) {
  const std::pair<std::string, NameProblem> cases[] = {
      {"FROMBBS.DAT", NameProblem::kNone},
      {"..DAT", NameProblem::kNone},
      {"a..b", NameProblem::kNone},
      {"with blank;$(x)`y`'q\".DAT", NameProblem::kNone},
      {"", NameProblem::kEmpty},
      {".", NameProblem::kEmpty},
      {"..", NameProblem::kParentFolder},
      {"../evil", NameProblem::kParentFolder},
      {"..\\evil", NameProblem::kParentFolder},
      {"a/../../b", NameProblem::kParentFolder},
      {"x/..", NameProblem::kParentFolder},
      {"/abs", NameProblem::kAbsolute},
      {"\\abs", NameProblem::kAbsolute},
      {"C:\\x", NameProblem::kDriveLetter},
      {"c:x", NameProblem::kDriveLetter},
      {"sub/dir/x", NameProblem::kHasFolder},
      {"sub\\x", NameProblem::kHasFolder},
      {"sub/", NameProblem::kHasFolder},
      {"a\nb", NameProblem::kControlChar},
      {"a\x7f", NameProblem::kControlChar},
      {"QAX_FC.KEY", NameProblem::kSecretKey},
      {"qax_fc.key", NameProblem::kSecretKey},
      {"QAX_FC.KEY.DAT", NameProblem::kNone},
  };
  // The name is printed through PrintToString so control characters in it stay visible in a
  // failure message.
  for (const auto& [name, want] : cases) EXPECT_EQ(check_entry_name(name), want) << testing::PrintToString(name);
}

// entry_selected keeps a name when it matches any pattern, or when there are no patterns, and it
// matches no exclude. Matching ignores case.
TEST(ZipCliSelection, PatternsAndExcludes) {
  const Words names = {"FROMBBS.DAT",  "QAX_FC_P.DAT", "QAX_FC_M.2",   "QAX_FC.2",
                       "qax_fc_r.dat", "UPDATE.EXE",   "INTERBBS.CFG", "README"};
  auto pick = [&](const Words& patterns, const Words& excludes) {
    std::set<std::string> out;
    for (const std::string& n : names)
      if (entry_selected(n, patterns, excludes)) out.insert(n);
    return out;
  };
  using S = std::set<std::string>;
  // "QAX_FC*.DAT" takes QAX_FC_P.DAT and the lower-case qax_fc_r.dat. "QAX_FC*.2" takes QAX_FC_M.2
  // and also QAX_FC.2, since '*' may match nothing.
  EXPECT_EQ(pick({"QAX_FC*.DAT", "QAX_FC*.2"}, {}), (S{"QAX_FC_P.DAT", "QAX_FC_M.2", "QAX_FC.2", "qax_fc_r.dat"}));
  EXPECT_EQ(pick({"*.exe"}, {}), (S{"UPDATE.EXE"}));
  // Starting from all eight names, the excludes drop UPDATE.EXE, QAX_FC.2, QAX_FC_P.DAT and
  // qax_fc_r.dat, which leaves four.
  EXPECT_EQ(pick({}, {"*.exe", "QAX_FC.2", "QAX_FC*.DAT"}), (S{"FROMBBS.DAT", "QAX_FC_M.2", "INTERBBS.CFG", "README"}));
  // "*.*" selects every name, including README, which has no dot.
  EXPECT_EQ(pick({"*.*"}, {}).size(), names.size());
  EXPECT_EQ(pick({}, {}).size(), names.size());
  EXPECT_EQ(pick({"frombbs.dat"}, {}), (S{"FROMBBS.DAT"}));
}

// split_path splits at the last separator of either kind. A word with no separator gives an empty
// dir, and a file at the root keeps "/" as its dir.
TEST(ZipCliPaths, FolderAndPattern) {
  const std::tuple<std::string, std::string, std::string> cases[] = {
      {"OUT/*.*", "OUT", "*.*"}, {"OUT\\*.*", "OUT", "*.*"},
      {"*.DAT", "", "*.DAT"},    {"a/b/QAX_FC_M.*", "a/b", "QAX_FC_M.*"},
      {"/x.dat", "/", "x.dat"},
  };
  for (const auto& [arg, dir, pattern] : cases) {
    DirAndPattern s = split_path(arg);
    EXPECT_EQ(s.dir, dir) << arg;
    EXPECT_EQ(s.pattern, pattern) << arg;
  }
}

}  // namespace

namespace {

TEST(ZipCliPkunzip, LimitOptionsAndTheirEdges) {
  auto no_dir = [](const std::string&) { return false; };
  UnzipArgs a = parse_pkunzip_args({"--max-bytes=1000", "--max-entries=7", "--max-ratio=20", "-o", "A.ZIP"}, no_dir);
  EXPECT_TRUE(a.error.empty()) << a.error;
  EXPECT_EQ(a.limits.max_bytes, 1000u);
  EXPECT_EQ(a.limits.max_entries, 7u);
  EXPECT_EQ(a.limits.max_ratio, 20u);
  EXPECT_EQ(a.archive, "A.ZIP");
  // The rejected words are an empty value, zero, a negative number, a non-integer and an unknown
  // option name.
  for (const char* bad : {"--max-bytes=", "--max-bytes=0", "--max-bytes=-1", "--max-ratio=1e3", "--max-size=5"})
    EXPECT_FALSE(parse_pkunzip_args({bad, "A.ZIP"}, no_dir).error.empty()) << bad;
  // "--" alone still ends the options.
  EXPECT_EQ(parse_pkunzip_args({"--", "--max-bytes=5"}, no_dir).archive, "--max-bytes=5");

  UnzipLimits l;  // 64 MiB, 2048 entries, 500:1 above 1 MiB
  // Limits are inclusive: a value equal to the maximum passes, and one more fails.
  EXPECT_EQ(total_size_problem(l.max_bytes, l), "");
  EXPECT_NE(total_size_problem(l.max_bytes + 1, l), "");
  EXPECT_EQ(entry_count_problem(2048, l), "");
  EXPECT_NE(entry_count_problem(2049, l), "");
  // big is 4,096,000 and big / 500 is 8192, so the first call sits exactly at 500:1 of the first
  // argument to the second. Adding one byte fails, and a zero second argument fails too.
  const unsigned long long big = 500ULL * 8192;
  EXPECT_EQ(entry_ratio_problem(big, big / 500, l), "");  // exactly 500:1
  EXPECT_NE(entry_ratio_problem(big + 1, big / 500, l), "");
  EXPECT_NE(entry_ratio_problem(big, 0, l), "");
  // With l.ratio_from as the first argument, even a ratio of l.ratio_from to 1 passes, so the
  // ratio rule applies only above that size.
  EXPECT_EQ(entry_ratio_problem(l.ratio_from, 1, l), "");  // small entries cannot fill a disk

  // dos_file_name upper-cases the whole name, extension included.
  EXPECT_EQ(dos_file_name("frombbs.dat"), "FROMBBS.DAT");
  EXPECT_EQ(dos_file_name("Qax_Fc_M.2"), "QAX_FC_M.2");
}

}  // namespace

// Colour names and od_printf formatting.
#include <gtest/gtest.h>

#include <cstdarg>
#include <string>

#include "doorlib/colour.h"
#include "doorlib/format.h"
#include "doorlib/opendoor.h"
#include "doorlib/testing.h"

namespace {

struct ColourCase {
  const char* name;
  int attr;  // -1: not a colour name
};

const ColourCase kColours[] = {
    {"", 0x07},
    {"cyan", 0x03},
    {"bright cyan", 0x0B},
    {"Bright Cyan", 0x0B},
    {"BRIGHT RED", 0x0C},
    {"dark cyan", 0x03},
    {"Dark green", 0x02},
    {"red", 0x04},
    {"brown", 0x06},
    {"yellow", 0x0E},
    {"bright yellow", 0x0E},
    {"white", 0x07},
    {"bright white", 0x0F},
    {"bright Black", 0x08},
    {"dark grey", 0x08},
    {"grey", 0x07},
    {"light blue", 0x09},
    {"Magenta", 0x05},
    {"black on white", 0x70},
    {"white on Magenta", 0x57},
    {"white on brown", 0x67},
    {"red on white", 0x74},
    {"Blue on grey", 0x71},
    {"bright black on white", 0x78},
    {"Bright red on blue", 0x1C},
    {"Bright white on flashing red", 0xCF},
    {"Bright red flashing", 0x8C},
    {"Green on Flashing", 0x82},
    {"  bright   green  ", 0x0A},
    // A misspelt modifier does not hide the colour it goes with.
    {"Brigth cyan", 0x03},
    // Words without any colour meaning are not a colour name.
    {"LeagueInfo", -1},
    {"x y", -1},
};

class ColourNames : public ::testing::TestWithParam<ColourCase> {};

TEST_P(ColourNames, Parse) {
  const ColourCase& c = GetParam();
  uint8_t attr = 0x55;
  bool ok = od::parse_colour_name(c.name, &attr);
  if (c.attr < 0) {
    EXPECT_FALSE(ok) << c.name;
  } else {
    ASSERT_TRUE(ok) << c.name;
    EXPECT_EQ(attr, c.attr) << c.name;
  }
}

INSTANTIATE_TEST_SUITE_P(Table, ColourNames, ::testing::ValuesIn(kColours));

class Printf : public ::testing::Test {
 protected:
  void SetUp() override { od_testing::attach_memory_caller(); }
  const od::Screen& scr() { return od_testing::screen(); }
};

TEST_F(Printf, ColourNamesSetTheAttributeOfWhatFollows) {
  od_printf("`bright cyan`A`red on white`B``C`Brigth cyan`D");
  EXPECT_EQ(od_testing::row(1), "ABCD");
  EXPECT_EQ(scr().at(1, 1).attr, 0x0B);
  EXPECT_EQ(scr().at(1, 2).attr, 0x74);
  EXPECT_EQ(scr().at(1, 3).attr, 0x07);
  EXPECT_EQ(scr().at(1, 4).attr, 0x03);
}

TEST_F(Printf, ValuesAreShownAsTheyAre) {
  // A value holding back-quotes, colour names and conversions is text.
  od_printf("`bright red`%s|%s", "`bright green`x%d%s", "100%");
  EXPECT_EQ(od_testing::row(1), "`bright green`x%d%s|100%");
  for (int c = 1; c <= 24; ++c) EXPECT_EQ(scr().at(1, c).attr, 0x0C) << c;
}

TEST_F(Printf, UnknownPairsAndLoneDelimitersAreText) {
  od_printf("a`LeagueInfo`b`c");
  EXPECT_EQ(od_testing::row(1), "a`LeagueInfo`b`c");
}

TEST_F(Printf, ColourNameNextToConversions) {
  od_printf("`cyan`%d`bright white`%-5s|%5.1f|%c|%x|%%|%ld", 42, "ab", 3.14159, 'Z', 255u, 123456789L);
  EXPECT_EQ(od_testing::row(1), "42ab   |  3.1|Z|ff|%|123456789");
  EXPECT_EQ(scr().at(1, 1).attr, 0x03);
  EXPECT_EQ(scr().at(1, 3).attr, 0x0F);
}

TEST_F(Printf, WidthAndPrecisionFromArguments) {
  od_printf("[%*d][%-*s][%.*s]", 4, 7, 3, "a", 2, "xyz");
  EXPECT_EQ(od_testing::row(1), "[   7][a  ][xy]");
}

TEST_F(Printf, LongValuesAreNotCut) {
  std::string big(300, 'q');
  od_printf("%s!", big.c_str());
  EXPECT_EQ(od_testing::row(4), std::string(300 - 240, 'q') + "!");
}

TEST_F(Printf, OtherDelimiterAndNoneAtAll) {
  od_control.colour_delimiter = '~';
  od_printf("~bright green~x`red`y");
  EXPECT_EQ(od_testing::row(1), "x`red`y");
  EXPECT_EQ(scr().at(1, 1).attr, 0x0A);
  od_control.colour_delimiter = 0;
  od_printf("\r\n~red~");
  EXPECT_EQ(od_testing::row(2), "~red~");
}

TEST_F(Printf, DispColourAndDispStr) {
  od_disp_colour("`bright red`%d");
  EXPECT_EQ(od_testing::row(1), "%d");
  EXPECT_EQ(scr().at(1, 1).attr, 0x0C);
  od_disp_str("`green`");
  EXPECT_EQ(od_testing::row(1), "%d`green`");
}

// The conversion reader on its own: every length takes a value of its size,
// so the values after it come out right; what it cannot read is text.
std::string collected(const char* format, ...) {
  std::string out;
  od::FormatSink sink;
  sink.text = [&out](const std::string& t) { out += t; };
  sink.colour = [&out](uint8_t a) { out += "<" + std::to_string(a) + ">"; };
  va_list ap;
  va_start(ap, format);
  od::format_colours(format, ap, '`', sink);
  va_end(ap);
  return out;
}

TEST(FormatColours, ConversionsOfEveryLengthAndWhatIsNoConversion) {
  EXPECT_EQ(collected("%lld|%d", -1234567890123LL, 5), "-1234567890123|5");
  EXPECT_EQ(collected("%zu|%lu|%hhd|%d", size_t{4000000000U}, 7UL, 300, 6), "4000000000|7|44|6");
  EXPECT_EQ(collected("%Lf|%d", 1.5L, 8), "1.500000|8");
  EXPECT_EQ(collected("[%*.*f]|%d", 8, 2, 3.14159, 9), "[    3.14]|9");
  EXPECT_EQ(collected("%-6s|%s|%d", static_cast<const char*>(nullptr), "x", 1), "(null)|x|1");
  EXPECT_EQ(collected("%#o|%+i|%X", 8U, 3, 0xABU), "010|+3|AB");
  // An unknown conversion is shown as written and takes no value.
  EXPECT_EQ(collected("%y|%d", 12), "%y|12");
  // A format that ends inside a conversion shows the rest as written.
  EXPECT_EQ(collected("`red`50%"), "<4>50%");
  EXPECT_EQ(collected("50%-5"), "50%-5");
}

}  // namespace

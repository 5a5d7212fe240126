// Seeds of the web target: the standings of the league tests' players and
// of the sample league file, with names a page must escape (markup, quotes,
// ampersands, code page 437 letters and pictures) and more players than
// the top 15, some of equal wealth.
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "records.h"
#include "seeds.h"

using seeds::player;
using seeds::player_file;

void web_seeds() {
  const std::string sep = tw_fuzz::kPartSeparator;
  const std::string day("\x03\x00", 2);
  const std::string league =
      "LinkWith 1:1/1\r\nLinkName Coordinator\r\nLinkNumber 1\r\nLinkHost 2 3\r\n"
      "LinkWith 1:1/2\r\nLinkName Second Board\r\nLinkNumber 2\r\n"
      "LinkWith 1:1/3\r\nLinkName <b>Third</b> & \"Co\"\r\nLinkNumber 3\r\n";

  std::vector<players::PlayerRecord> few = {
      player("Ada", "Ada Lovelace", 2, 1234, false), player("Bobby", "Robert Tables", 1, 99, false),
      player("Deleted", "Gone Player", 2, 5, false), player("Cy", "Cyrus Smith", 3, 4000000000u, false)};
  seeds_write("web", "league", player_file(few) + sep + league + sep + day + sep + "Second Board");

  std::vector<players::PlayerRecord> many;
  const char* handles[] = {"<script>x</script>",
                           "Tom & Jerry",
                           "O'Brien \"Ob\"",
                           "\x81\x62\x65r \x82t\xe9",
                           "\x01\x02\x03",
                           "\xb0\xb1\xb2\xdb",
                           "&amp;",
                           "a>b<c",
                           "Pi \xe3",
                           "\x7f\xff"};
  for (int i = 0; i < 20; ++i) {
    std::string real = "Player " + std::to_string(i);
    many.push_back(
        player(handles[i % 10], real.c_str(), static_cast<int16_t>(i % 4), 100u * static_cast<uint32_t>(i % 6), false));
  }
  many[7] = player("deleted", "Also Gone", 1, 99999, false);
  seeds_write("web", "escaping", player_file(many) + sep + league + sep + day + sep + "Tarn & <Valley> \x93");

  seeds_write(
      "web", "sample-league",
      player_file(few) + sep + seeds_source_file("data/INTERBBS.CFG.SAMPLE") + sep + day + sep + "Tarnwick BBS");
  seeds_write("web", "no-league", player_file(few) + sep + sep + sep + "Local Board");
  seeds_write("web", "no-players", sep + league + sep + day + sep + "Second Board");
}

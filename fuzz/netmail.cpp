// Netmail addresses (as the league file and the settings give them) and the
// 190-byte header of a stored *.msg. Input: the text of an address, which is
// also read as a header and as a message file name. A header read and packed
// again must give the bytes it was read from (text fields up to their NUL).
#include "gamesdk/netmail.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "core/league_file.h"
#include "fuzz_support.h"
#include "league/bso.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);

  using namespace gamesdk;
  NetmailAddress a;
  if (parse_netmail_address(text.c_str(), &a)) {
    char again[64];
    std::snprintf(again, sizeof again, "%u:%u/%u.%u", a.zone, a.net, a.node, a.point);
    NetmailAddress b;
    if (!parse_netmail_address(again, &b) || b.zone != a.zone || b.net != a.net || b.node != a.node ||
        b.point != a.point)
      tw_fuzz::fail("address %s does not read back", again);
    league::bso_node_paths("/outbound", 1, a, league::BsoFlavour::kNormal);
  }
  if (!core::same_node_address(text, text) && text.find_first_not_of(" \t\n\v\f\r") < text.find('@'))
    tw_fuzz::fail("an address is not the same node as itself");
  league::BsoSetting bso;
  league::parse_bso_setting(text, &bso);

  uint8_t raw[kNetmailHeaderSize] = {};
  std::memcpy(raw, data, std::min(size, sizeof raw));
  NetmailHeader h;
  unpack_netmail_header(raw, &h);
  uint8_t packed[kNetmailHeaderSize];
  pack_netmail_header(h, packed);
  if (std::memcmp(raw + 164, packed + 164, kNetmailHeaderSize - 164) != 0)
    tw_fuzz::fail("the header's numbers do not read back");

  // A message file name in the netmail folder.
  std::string name = text.substr(0, 64);
  if (name.find_first_of(std::string("/\0", 2)) == std::string::npos && name != "." && name != ".." && !name.empty()) {
    std::string dir = tw_fuzz::fresh_folder("netmail");
    tw_fuzz::write_file(dir + "/" + name, "");
    unsigned long next = next_netmail_number(dir);
    if (next < kFirstNetmailNumber) tw_fuzz::fail("next message number %lu", next);
  }
  return 0;
}

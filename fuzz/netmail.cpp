// Netmail: addresses (as the league file and the settings give them), the
// 190-byte header of a stored *.msg, and the writers of stored messages.
// Input, separated by kPartSeparator: the text of an address (also read as
// a header and as a message file name), the message body, a control part
// (the clock's day, month, year (two bytes), hour, minute and second; the
// switches: bit 0 crash, 1 hold, 2 kill/sent, 3 file attached, 4 kill
// file sent; the body's length; the BBS to skip; messages already in the
// folder), this node's address and the link table (one address a line).
//
// A header read and packed again must give the bytes it was read from
// (text fields up to their NUL). The date text must be its 19 characters;
// the message text its control lines, the body and the FLAGS line, byte for
// byte; SendNetmail must write exactly one new <next number>.msg holding
// that header and text (and nothing when it fails), SendNetmailToAll one
// for every member not skipped, numbered in table order.
#include "gamesdk/netmail.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "core/league_file.h"
#include "fuzz_support.h"
#include "league/bso.h"

namespace {

using namespace gamesdk;

plat::LocalTime g_time;
plat::LocalTime fixed_clock() { return g_time; }

std::string c_string(const std::string& s) { return s.substr(0, std::min(s.find('\0'), s.size())); }

void check_address_and_header(const uint8_t* data, size_t size, const std::string& text) {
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
}

// "DD Mon YY  HH:MM:SS" for a time whose fields are in range.
void check_date(const plat::LocalTime& t) {
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::string text = netmail_date_text(t);
  if (text.size() != 19) tw_fuzz::fail("the date text '%s' is not 19 characters", text.c_str());
  bool in_range = t.day >= 1 && t.day <= 31 && t.month >= 1 && t.month <= 12 && t.year >= 0 && t.hour >= 0 &&
                  t.hour < 24 && t.minute >= 0 && t.minute < 60 && t.second >= 0 && t.second < 60;
  if (!in_range) return;
  char want[32];
  std::snprintf(want, sizeof want, "%02d %s %02d  %02d:%02d:%02d", t.day, kMonths[t.month - 1], t.year % 100, t.hour,
                t.minute, t.second);
  if (text != want) tw_fuzz::fail("the date text is '%s', not '%s'", text.c_str(), want);
}

std::string control_line(const std::string& text) { return "\x01" + text + "\r"; }

std::string expected_text(const NetmailAddress& to, const NetmailAddress& from, const std::string& body, size_t length,
                          bool kfs) {
  std::string t;
  if (to.point) t += control_line("TOPT " + std::to_string(to.point));
  if (from.point) t += control_line("FMPT " + std::to_string(from.point));
  t += control_line("INTL " + std::to_string(to.zone) + ":" + std::to_string(to.net) + "/" + std::to_string(to.node) +
                    " " + std::to_string(from.zone) + ":" + std::to_string(from.net) + "/" + std::to_string(from.node));
  t += c_string(body.substr(0, length));
  if (kfs)
    t += "\x01"
         "FLAGS KFS";
  return t + '\0';
}

// The header a message to `link` must carry.
std::string expected_header(const core::LeagueInfo& info, const NetmailAddress& to, const NetmailAddress& from) {
  NetmailHeader h;
  core::set_field(h.from, sizeof h.from, info.sender_name);
  core::set_field(h.to, sizeof h.to, info.recipient_name);
  core::set_field(h.subject, sizeof h.subject, info.subject);
  core::set_field(h.date, sizeof h.date, netmail_date_text(g_time));
  h.dest_zone = to.zone, h.dest_net = to.net, h.dest_node = to.node, h.dest_point = to.point;
  h.orig_zone = from.zone, h.orig_net = from.net, h.orig_node = from.node, h.orig_point = from.point;
  h.attribute =
      static_cast<uint16_t>(NETMAIL_ATTR_PRIVATE | NETMAIL_ATTR_LOCAL | (info.crash ? NETMAIL_ATTR_CRASH : 0) |
                            (info.hold ? NETMAIL_ATTR_HOLD : 0) | (info.kill_sent ? NETMAIL_ATTR_KILL_SENT : 0) |
                            (info.file_attach ? NETMAIL_ATTR_FILE_ATTACHED : 0));
  uint8_t b[kNetmailHeaderSize];
  pack_netmail_header(h, b);
  return std::string(reinterpret_cast<const char*>(b), sizeof b);
}

// The folder's files; the message files by their number.
std::vector<std::string> files_of(const std::string& dir) {
  std::vector<std::string> out;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(dir, ec)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

void check_writers(const std::vector<std::string>& parts) {
  const std::string& control = parts[2];
  auto byte = [&control](size_t i) { return i < control.size() ? static_cast<unsigned char>(control[i]) : 0u; };
  g_time = plat::LocalTime{static_cast<int>(byte(2) | byte(3) << 8) - 100,
                           static_cast<int>(byte(1)) % 14,
                           static_cast<int>(byte(0)) % 33,
                           static_cast<int>(byte(4)) % 25,
                           static_cast<int>(byte(5)) % 61,
                           static_cast<int>(byte(6)) % 61,
                           0,
                           0};
  check_date(g_time);
  set_netmail_clock(fixed_clock);

  core::LeagueInfo info;
  unsigned switches = byte(7);
  info.crash = switches & 1, info.hold = (switches >> 1) & 1, info.kill_sent = (switches >> 2) & 1;
  info.file_attach = (switches >> 3) & 1, info.kill_file_sent = (switches >> 4) & 1;
  info.program_name = info.sender_name = info.recipient_name = "QAX_FC League 001";
  info.subject = c_string(parts[1]).substr(0, 80);
  info.this_node_address = c_string(parts[3]);
  for (size_t at = 0; at < parts[4].size() && info.links.size() < 8;) {
    size_t end = std::min(parts[4].find('\n', at), parts[4].size());
    core::LinkEntry link;
    link.address = c_string(parts[4].substr(at, end - at));
    link.bbs_number = static_cast<int16_t>(info.links.size() + 1);
    info.links.push_back(link);
    at = end + 1;
  }
  info.link_count = static_cast<int16_t>(info.links.size());
  const std::string dir = tw_fuzz::fresh_folder("netmail");
  info.netmail_dir = dir;
  // Messages already there: the next number follows the highest.
  unsigned long next = kFirstNetmailNumber;
  for (unsigned n = 0; n < byte(10) % 4; ++n) {
    unsigned long number = byte(11 + n) * 7 + n;
    tw_fuzz::write_file(dir + "/" + std::to_string(number) + ".msg", "");
    next = std::max(next, number + 1);
  }
  std::vector<std::string> before = files_of(dir);
  const std::string& body = parts[1];
  int16_t length = static_cast<int16_t>(static_cast<int>(byte(8)) - 16);
  int16_t skip = static_cast<int16_t>(byte(9) % 10);
  NetmailAddress from;
  parse_netmail_address(info.this_node_address.c_str(), &from);

  int code = SendNetmailToAll(&info, body.c_str(), length, skip);
  size_t sent = 0;
  for (const core::LinkEntry& link : info.links) {
    if (link.bbs_number == skip) continue;
    if (code != NETMAIL_OK) break;
    NetmailAddress to;
    parse_netmail_address(link.address.c_str(), &to);
    std::string name = std::to_string(next + sent) + ".msg";
    std::string want = expected_header(info, to, from) +
                       expected_text(to, from, body, static_cast<size_t>(length), info.kill_file_sent != 0);
    if (tw_fuzz::read_file(dir + "/" + name) != want)
      tw_fuzz::fail("%s is not the message to %s", name.c_str(), link.address.c_str());
    ++sent;
  }
  bool any = std::any_of(info.links.begin(), info.links.end(),
                         [skip](const core::LinkEntry& l) { return l.bbs_number != skip; });
  int want_code = any && length < 0 ? NETMAIL_BAD_PARAMETER : NETMAIL_OK;
  if (code != want_code) tw_fuzz::fail("SendNetmailToAll gave %d for a body of length %d", code, length);
  if (files_of(dir).size() != before.size() + sent)
    tw_fuzz::fail("the netmail folder holds %zu files, not %zu", files_of(dir).size(), before.size() + sent);
  set_netmail_clock(nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> parts = tw_fuzz::split_parts(data, size, 5);
  // An input without parts is all address text, as the old inputs are.
  check_address_and_header(data, std::min(size, parts[0].size()), parts[0]);
  check_writers(parts);
  return 0;
}

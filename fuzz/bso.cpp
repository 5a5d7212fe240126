// Packages attached in a BinkleyTerm-style outbound (the BsoOutbound
// setting): the setting, the flow file's name, its busy flag and its lines.
// Input, separated by kPartSeparator: what follows the outbound folder in
// the setting (blanks, separators and digits: the zone), the destination's
// address, this BBS's address, a control part (bit 0 crash, bit 1 hold,
// bit 2 the flow file exists, bit 3 another program holds the busy flag,
// bit 4 the outbound folder is missing, bit 5 a file stands where the
// node's folder goes), the archive's path and the flow file's old text.
//
// The setting must name the folder and its zone; the flow file must be
// named by zone, net, node and point in hex as the BSO names them; the
// busy flag must be this process's while the line is written and gone
// afterwards (one held by another program is waited for, then left as it
// was, nothing written); the flow file must be its old text and exactly
// one line "^<archive>" (after a line end when the old text lacks one);
// nothing else may change, inside the outbound or outside it.
#include "league/bso.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <iomanip>
#include <map>
#include <sstream>
#include <string>

#include "core/settings.h"
#include "fuzz_support.h"
#include "gamesdk/netmail.h"
#include "platform/platform.h"
#include "program.h"

namespace {

namespace fs = std::filesystem;

std::string hex(unsigned value, int width) {
  std::ostringstream s;
  s << std::hex << std::nouppercase << std::setfill('0') << std::setw(width) << value;
  return s.str();
}

// The setting's folder and zone as the guide describes them: a last word of
// decimal digits after a blank is the zone (0 past 65535); separators at
// the folder's end are dropped.
void expected_setting(const std::string& value, std::string* folder, unsigned* zone) {
  const char* blanks = " \t\r\n";
  std::string v = value;
  v.erase(0, std::min(v.size(), v.find_first_not_of(blanks)));
  v.erase(v.find_last_not_of(blanks) + 1);
  *zone = 0;
  size_t cut = v.find_last_of(blanks);
  if (cut != std::string::npos && v.find_first_not_of("0123456789", cut + 1) == std::string::npos &&
      cut + 1 < v.size()) {
    std::string digits = v.substr(cut + 1);
    unsigned long z = digits.size() > 5 ? 65536 : std::stoul(digits);
    *zone = z > 65535 ? 0 : static_cast<unsigned>(z);
    v.erase(cut);
    v.erase(v.find_last_not_of(blanks) + 1);
  }
  while (v.size() > 1 && v.back() == '/') v.pop_back();
  *folder = v;
}

// The flow file of a destination, by the BSO's names.
std::string expected_flow(const std::string& outbound, unsigned default_zone, const gamesdk::NetmailAddress& to,
                          league::BsoFlavour flavour) {
  static const char* const kExt[] = {".flo", ".clo", ".hlo"};
  unsigned zone = to.zone ? to.zone : default_zone;
  std::string folder = outbound;
  if (default_zone != 0 && zone != default_zone) folder += "." + hex(zone, 3);
  std::string base = hex(to.net, 4) + hex(to.node, 4);
  if (to.point != 0) {
    folder += "/" + base + ".pnt";
    base = hex(to.point, 8);
  }
  return folder + "/" + base + kExt[static_cast<int>(flavour)];
}

std::string g_held_flag;  // the busy flag's text while the line was written
void note_flag(const league::BsoPaths& paths) { g_held_flag = tw_fuzz::read_file(paths.busy); }

std::string first_line(const std::string& s) { return s.substr(0, std::min(s.find('\0'), s.size())); }

// Checks the setting and the names of the destination's files; the paths.
league::BsoPaths checked_paths(const core::Settings& settings, const core::LinkEntry& link,
                               league::BsoSetting* setting) {
  std::string want_folder;
  unsigned want_zone = 0;
  expected_setting(settings.bso_outbound, &want_folder, &want_zone);
  if (!league::parse_bso_setting(settings.bso_outbound, setting) || setting->folder != want_folder ||
      setting->zone != want_zone)
    tw_fuzz::fail("the setting '%s' reads as %s zone %u", settings.bso_outbound.c_str(), setting->folder.c_str(),
                  setting->zone);
  gamesdk::NetmailAddress to, own;
  gamesdk::parse_netmail_address(link.address.c_str(), &to);
  gamesdk::parse_netmail_address(settings.this_bbs_address.c_str(), &own);
  league::BsoFlavour flavour = league::bso_flavour_of(settings.crash != 0, settings.hold != 0);
  unsigned zone = setting->zone ? setting->zone : own.zone;
  league::BsoPaths paths = league::bso_node_paths(setting->folder, static_cast<uint16_t>(zone), to, flavour);
  std::string want_flow = expected_flow(setting->folder, zone, to, flavour);
  if (paths.flow != want_flow) tw_fuzz::fail("the flow file is %s, not %s", paths.flow.c_str(), want_flow.c_str());
  std::string stem = want_flow.substr(0, want_flow.size() - 4);
  if (paths.busy != stem + ".bsy" || paths.folder != fs::path(want_flow).parent_path().string())
    tw_fuzz::fail("the busy flag %s or the folder %s is not the flow file's", paths.busy.c_str(), paths.folder.c_str());
  const std::string& out = setting->folder;
  if (paths.flow.compare(0, out.size() + 1, out + "/") != 0 && paths.flow.compare(0, out.size() + 1, out + ".") != 0)
    tw_fuzz::fail("the flow file %s lies outside the outbound", paths.flow.c_str());
  return paths;
}

// What lies in the outbound before: a file in the way of the node's folder
// (not of the outbound itself), a flow file, another program's busy flag.
struct Planted {
  bool blocked = false, flow = false, held = false;
};

Planted plant(unsigned control, const league::BsoPaths& paths, const std::string& outbound,
              const std::string& old_flow) {
  Planted p;
  bool missing = control & 16;
  std::error_code ec;
  p.blocked = (control & 32) && !missing && paths.folder != outbound;
  if (p.blocked) {
    fs::create_directories(fs::path(paths.folder).parent_path(), ec);
    tw_fuzz::write_file(paths.folder, "a file, not a folder\n");
  }
  p.flow = (control & 4) && !missing && !p.blocked;
  if (p.flow) {
    fs::create_directories(paths.folder, ec);
    tw_fuzz::write_file(paths.flow, old_flow);
  }
  p.held = (control & 8) && !missing && !p.blocked;
  if (p.held) {
    fs::create_directories(paths.folder, ec);
    tw_fuzz::write_file(paths.busy, "4242\n");
  }
  return p;
}

// Only the flow file (to `want`) and the folders on the way to it may have
// changed, and only when the line could be attached.
void check_changes(const std::map<std::string, std::string>& before, const std::map<std::string, std::string>& after,
                   const std::string& rel_flow, bool attached, const std::string& want) {
  for (const auto& [path, bytes] : after) {
    auto it = before.find(path);
    if (it != before.end() && it->second == bytes) continue;
    bool on_the_way = bytes == "/" && rel_flow.compare(0, path.size() + 1, path + "/") == 0;
    if (attached && path == rel_flow && bytes == want) continue;
    if (attached && it == before.end() && on_the_way) continue;
    tw_fuzz::fail("%s was %s", path.c_str(), it == before.end() ? "made" : "changed");
  }
  for (const auto& entry : before)
    if (!after.count(entry.first)) tw_fuzz::fail("%s was removed", entry.first.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> parts = tw_fuzz::split_parts(data, size, 6);
  const std::string tree = tw_fuzz::fresh_folder("tree");
  const unsigned control = parts[3].empty() ? 0 : static_cast<unsigned char>(parts[3][0]);
  fs::create_directories(tree + "/outside");
  tw_fuzz::write_file(tree + "/outside/sentinel", "sentinel\n");
  if (!(control & 16)) fs::create_directory(tree + "/outb");

  // The setting: our folder, then blanks, separators and digits only.
  core::Settings settings;
  settings.bso_outbound = tree + "/outb";
  for (char c : parts[0])
    if (c == ' ' || c == '\t' || c == '/' || (c >= '0' && c <= '9')) settings.bso_outbound.push_back(c);
  settings.this_bbs_address = first_line(parts[2]);
  settings.crash = (control & 1) ? 1 : 0;
  settings.hold = (control & 2) ? 1 : 0;
  core::LinkEntry link;
  link.address = first_line(parts[1]);
  league::BsoSetting setting;
  league::BsoPaths paths = checked_paths(settings, link, &setting);
  Planted planted = plant(control, paths, setting.folder, parts[5]);

  auto before = tw_fuzz::snapshot(tree);
  const std::string archive = first_line(parts[4]);
  league::BsoWait wait;
  wait.attempts = 2;
  wait.pause_ms = 0;
  wait.while_held = note_flag;
  g_held_flag.clear();
  int code = 0;
  tw_fuzz::run_door([&] { code = league::bso_attach_package(settings, link, archive, wait); });

  gamesdk::NetmailAddress to;
  std::error_code ec;
  bool can = gamesdk::parse_netmail_address(link.address.c_str(), &to) && !(control & 16) && !planted.blocked &&
             !planted.held && !archive.empty() && archive.find_first_of("\r\n") == std::string::npos &&
             fs::is_directory(setting.folder, ec);
  if (can != (code == gamesdk::NETMAIL_OK))
    tw_fuzz::fail("attaching %s gave %d", can ? "what can be attached" : "what cannot be attached", code);
  if (can && g_held_flag != std::to_string(plat::process_id()) + " tarnwick\n")
    tw_fuzz::fail("the busy flag held '%s' while the line was written", g_held_flag.c_str());
  std::string want = planted.flow ? parts[5] : "";
  if (!want.empty() && want.back() != '\n') want += "\n";
  want += "^" + archive + "\n";
  check_changes(before, tw_fuzz::snapshot(tree), fs::path(paths.flow).lexically_relative(tree).string(), can, want);
  return 0;
}

// Packages attached straight in a BinkleyTerm-style outbound (BSO), for a
// mailer such as binkd without a netmail tosser (the BsoOutbound setting).
//
// The outbound folder serves the default zone; zone Z lives beside it in
// "<folder>.zzz" (three or more lower-case hex digits). A node's files are
// named by net and node in hex, "NNNNnnnn"; a point's lie in
// "NNNNnnnn.pnt/0000pppp". The flow file ".flo" (normal), ".clo" (crash) or
// ".hlo" (hold) lists one file a line; "^" in front asks the mailer to delete
// it once sent. "NNNNnnnn.bsy" is the busy flag: whoever creates it (and
// only while it does not exist) owns the node's files until removing it.
#pragma once

#include <cstdint>
#include <string>

#include "core/league_file.h"
#include "gamesdk/netmail.h"

namespace league {

enum class BsoFlavour { kNormal, kCrash, kHold };

// Crash and Hold settings to a flavour; hold wins when both are on.
BsoFlavour bso_flavour_of(bool crash, bool hold);

struct BsoSetting {
  std::string folder;  // without a trailing separator (but "/" stays)
  uint16_t zone = 0;   // the outbound's own zone; 0 when not given
};

// Reads "<folder> [<zone>]": a last blank-separated word of decimal digits
// after the folder is the zone the folder serves. False for an empty value.
bool parse_bso_setting(const std::string& value, BsoSetting* setting);

struct BsoPaths {
  std::string folder;  // the folder holding the node's files
  std::string flow;    // its flow file for the flavour
  std::string busy;    // its busy flag
};

// Where the files of `dest` lie. `default_zone` is the zone of the outbound
// folder itself; a destination zone of 0 counts as the default zone.
BsoPaths bso_node_paths(const std::string& outbound, uint16_t default_zone, const gamesdk::NetmailAddress& dest,
                        BsoFlavour flavour);

// The line a flow file gets for a file to send and delete: "^<path>\n".
std::string bso_flow_line(const std::string& path);
// True when the flow file lists `path` (with any of the prefixes ^ # ~).
bool bso_lists(const BsoPaths& paths, const std::string& path);

enum class BsoResult { kOk, kBusy, kFailed };

struct BsoWait {
  int attempts = 60;   // looks at the busy flag at most this often
  int pause_ms = 500;  // between two looks
  // Test hook, called while the busy flag is held, before the flow file is written.
  void (*while_held)(const BsoPaths& paths) = nullptr;
};

// Appends the flow line for `path` (absolute) to the flow file, holding the
// busy flag meanwhile. A flag held by another program is waited for as
// `wait` says, then kBusy (nothing written, the flag left alone). The node's
// folder is made when missing. kFailed when a file cannot be written (a
// partly written line is cut off again) or the path cannot be a flow line.
BsoResult bso_attach(const BsoPaths& paths, const std::string& path, const BsoWait& wait);

// The league's use: attaches the package archive for `link` in the outbound
// of the BsoOutbound setting, with the flavour of the Crash and Hold
// settings. Shows and logs what went wrong; returns a netmail result code
// (0, or NETMAIL_GENERAL_FAILURE).
int bso_attach_package(const core::Settings& settings, const core::LinkEntry& link, const std::string& archive,
                       const BsoWait& wait = BsoWait());
// True when the archive for `link` is listed in its flow file already.
bool bso_package_listed(const core::Settings& settings, const core::LinkEntry& link, const std::string& archive);

}  // namespace league

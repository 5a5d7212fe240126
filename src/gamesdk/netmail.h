// Module gamesdk\NETMAIL: league traffic as FidoNet stored netmail.
//
// Every message is one <number>.msg file in the mailer's netmail directory:
// a 190-byte header packed field by field (little-endian), then the message
// text (INTL / FMPT / TOPT control lines, the body, an optional FLAGS KFS
// line) and a NUL. The layer only writes; it never reads netmail.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/league_file.h"
#include "platform/platform.h"

namespace gamesdk {

// Result codes of the sending operations.
constexpr int NETMAIL_OK = 0;
constexpr int NETMAIL_GENERAL_FAILURE = 2;  // the message file was not created or not fully written
constexpr int NETMAIL_BAD_PARAMETER = 3;    // no record, member or text; empty program name; bad table
constexpr int NETMAIL_NO_MEMORY = 4;        // no memory for the message text
constexpr int NETMAIL_MISSING_DIR = 5;      // the netmail directory does not exist

// Attribute bits written into the header.
constexpr uint16_t NETMAIL_ATTR_PRIVATE = 0x0001;
constexpr uint16_t NETMAIL_ATTR_CRASH = 0x0002;
constexpr uint16_t NETMAIL_ATTR_FILE_ATTACHED = 0x0010;
constexpr uint16_t NETMAIL_ATTR_KILL_SENT = 0x0080;
constexpr uint16_t NETMAIL_ATTR_LOCAL = 0x0100;
constexpr uint16_t NETMAIL_ATTR_HOLD = 0x0200;

constexpr size_t kNetmailHeaderSize = 190;

struct NetmailAddress {
  uint16_t zone = 0;
  uint16_t net = 0;
  uint16_t node = 0;
  uint16_t point = 0;
};

// Reads "zone:net/node.point", "zone:net/node" (point 0) or "net/node"
// (zone and point 0), the first form whose numbers are all there, each a
// run of decimal digits kept to 16 bits. Text after a complete form (such
// as "@fidonet") is ignored. Returns false, with every field 0, when no
// form matches.
bool parse_netmail_address(const char* text, NetmailAddress* address);

struct NetmailHeader {
  char from[36] = {};
  char to[36] = {};
  char subject[72] = {};
  char date[20] = {};
  uint16_t times_read = 0;
  uint16_t dest_node = 0;
  uint16_t orig_node = 0;
  uint16_t cost = 0;
  uint16_t orig_net = 0;
  uint16_t dest_net = 0;
  uint16_t dest_zone = 0;
  uint16_t orig_zone = 0;
  uint16_t dest_point = 0;
  uint16_t orig_point = 0;
  uint16_t reply_to = 0;
  uint16_t attribute = 0;
  uint16_t next_reply = 0;
};

void pack_netmail_header(const NetmailHeader& header, uint8_t out[kNetmailHeaderSize]);
void unpack_netmail_header(const uint8_t in[kNetmailHeaderSize], NetmailHeader* header);

// "05 Mar 04  07:08:09": day, English month, two-digit year, two blanks, time.
std::string netmail_date_text(const plat::LocalTime& time);

// The attribute word for the switches of a LeagueInfo: private and local
// always, crash, file attached, kill/sent and hold as switched on.
uint16_t netmail_attribute(const core::LeagueInfo& info);

// The message text after the header, its terminating NUL included.
std::string netmail_message_text(const NetmailAddress& dest, const NetmailAddress& orig, const char* body,
                                 size_t body_length, bool kill_file_sent);

// Directory test: true when the path, less one trailing separator, is an
// existing directory. Contract: pszDirName is not null and at most
// PATH_CHARS characters long.
bool netmail_directory_exists(const char* pszDirName);

// Path join: pszPath, a separator unless it already ends in one, then
// pszFilename, into pszOut (room for out_size bytes, NUL included; a longer
// result is cut). Contract: no null pointer, and pszOut shares no storage
// with the inputs.
void netmail_path_join(const char* pszPath, const char* pszFilename, char* pszOut, size_t out_size);

// The lowest number a message of ours gets: 1.msg is the tosser's.
constexpr unsigned long kFirstNetmailNumber = 2;

// The number the next message in the directory gets: one more than the
// largest leading decimal number of the names matching "*.msg" (a name
// without leading digits counts 0), and at least kFirstNetmailNumber.
unsigned long next_netmail_number(const std::string& directory);

// Validity check of a LeagueInfo: 0, or the result code to give back.
int netmail_validity(const core::LeagueInfo* info);

// Writes one stored message to `link`. The body is `length` characters of
// `text` (fewer when the text ends before). Returns a result code.
int SendNetmail(const core::LeagueInfo* info, const core::LinkEntry* link, const char* text, int16_t length);

// The same message to every link entry, in table order, whose BBS number is
// not `skip_bbs`, after the validity check of `info`. Stops at the first
// failure and returns its code.
int SendNetmailToAll(const core::LeagueInfo* info, const char* text, int16_t length, int16_t skip_bbs);

// True when a stored message in `directory` attaches `path`: its subject is
// the path, with or without the "^" a Binkley-style mailer is given.
bool netmail_attaches(const std::string& directory, const std::string& path);

// Shows the text of a result code and writes its log line (none for 0).
void ReportNetmailResult(int code);

// Test hook: the local clock the date text is taken from (nullptr: the real one).
using NetmailClock = plat::LocalTime (*)();
void set_netmail_clock(NetmailClock clock);

}  // namespace gamesdk

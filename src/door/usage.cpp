/*
 * Answers the command line's help and version requests with text. information_request tests every
 * help form before any version form, so help wins when both are given. Matching goes through
 * command_line_has, which compares whole upper-cased words other than the values of -N and -D.
 * usage_text and version_text only build strings from the program's id, name, notice and version
 * text, and print nothing themselves.
 */
#include "door/usage.h"

#include "core/ids.h"
#include "door/app.h"

namespace door {

InformationRequest information_request(const std::string& command_line) {
  // Matching ignores case, because command_line_has upper-cases both sides: -H and /H count as
  // help just as -h does.
  for (const char* word : {"--help", "-h", "/h", "-?", "/?"})
    if (command_line_has(command_line, word)) return InformationRequest::kHelp;
  // -v counts as well as -V for the same reason, and it is reached only when no help word was
  // found.
  for (const char* word : {"--version", "-V", "/V"})
    if (command_line_has(command_line, word)) return InformationRequest::kVersion;
  return InformationRequest::kNone;
}

std::string usage_text() {
  std::string id = core::kProgramId;
  std::string t;
  t += "The required command line parameters are:\n\n";
  t += "  1 - Node Number (-N x), CONFIG, INBOUND, MAINTAIN, ROUTE\n";
  t += "           SENDALL, RESET or BULLETINS\n";
  t += "  2 - Must be BINKLEY if you are using Binkley\n";
  t += "Optional command line parameters are:\n";
  t += "  -L - Run in Local mode\n";
  t += "  -D - Specifiy dropfile path if different from " + id + ".CFG\n";
  t += "  -? - View all other optional parameters\n\n";
  // The mode words and switches below are the ones select_mode and the rest of the command-line
  // handling read, so a new one belongs in both places.
  t += "Usage: " + id + " [switches] [mode word] [BINKLEY]   (run it in the door's data folder)\n\n";
  t += "Mode words (one a run; without one it is a door run for a caller):\n";
  t += "  CONFIG     edit " + id + ".CFG at the console\n";
  t += "  ROUTE      the routing report BBSTIMES.ANS and .ASC\n";
  t += "  BULLETINS  the top-15 bulletins and the web standings in WEB/\n";
  t += "  INBOUND    take in the league packages waiting in InboundDir\n";
  t += "  OUTBOUND   send the league messages waiting in OUT/\n";
  t += "  SENDALL    a netmail message to every league member\n";
  t += "  MAINTAIN   the daily maintenance, whatever the date (it advances the day)\n";
  t += "  RESET      end the tournament now\n";
  t += "  DELETE     delete a player\n";
  t += "  CHECK      check the configuration and the data folder; changes nothing\n";
  t += "  BINKLEY    with a league mode word: attach paths in the BinkleyTerm way (^)\n\n";
  t += "Switches:\n";
  t += "  -N x         node number (names the door log QAX<x>.LOG and ONLINE.<x>)\n";
  t += "  -D path      the drop file (DOOR32.SYS, DOOR.SYS, DORINFOn.DEF, CHAIN.TXT) or its folder\n";
  t += "  -L           local mode: a game at the console, no drop file\n";
  t += "  -U           send box and card characters as UTF-8\n";
  t += "  -C           send them as code page 437 bytes, whatever the locale says\n";
  t += "  --as-owner   run as the owner of the data folder (for root: cron, systemd)\n";
  t += "  -?, -h, --help   this help\n";
  t += "  -V, --version    the version\n\n";
  t += std::string(core::kProgramNotice) + "\n";
  return t;
}

// Three lines, each ending in a newline: the title, "version " followed by the version text, and
// the notice.
std::string version_text() {
  return std::string(core::kProgramName) + "\nversion " + core::kVersionText + "\n" + core::kProgramNotice + "\n";
}

}  // namespace door

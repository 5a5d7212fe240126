// A FidoNet stack for the league's end-to-end test: per BBS a CrashMail II
// configuration (*.msg netmail area, BinkleyTerm-style outbound) and a binkd
// configuration (127.0.0.1 only, a port chosen free at run time, session
// passwords), and the programs run from the test: binkd servers in the
// background, stopped by their process id, and runs to the end with a time
// limit. Nothing reads or writes a system configuration.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace fidonet_test {

// Paths of the Debian programs; "" when not installed.
std::string binkd_program();
std::string crashmail_program();

// Runs a program to its end, its output appended to `log`, killed after
// `timeout_ms`. Returns its exit status, or -1 when it could not run or
// had to be killed.
int run(const std::vector<std::string>& argv, const std::string& cwd, const std::string& log, int timeout_ms = 60000);

// A TCP port on 127.0.0.1 that nothing listens on at this moment.
int free_port();

// A program running in the background in a process group of its own, which
// is stopped (SIGTERM, then SIGKILL) when this is destroyed or stop() is
// called. It also ends when the test process dies.
class Background {
 public:
  Background(const std::vector<std::string>& argv, const std::string& cwd, const std::string& log);
  ~Background();
  Background(const Background&) = delete;
  Background& operator=(const Background&) = delete;
  pid_t pid() const { return pid_; }
  bool running();
  void stop();

 private:
  pid_t pid_ = -1;
  bool reaped_ = false;
};

// Waits until `log` holds `text` (binkd: "servmgr listen on 127.0.0.1:<port>")
// while the server still runs; false when it ended first (binkd ends when its
// port is taken) or after timeout_ms.
bool wait_for_log(Background& server, const std::string& log, const std::string& text, int timeout_ms = 20000);

// One BBS's mailer side.
struct FtnNode {
  int number = 0;
  std::string address;  // "1:100/<number>"
  std::string ftn;      // its FidoNet folder (absolute)
  int port = 0;
  std::string netmail() const { return ftn + "/netmail"; }
  std::string outbound() const { return ftn + "/outb"; }
  std::string inbound() const { return ftn + "/in"; }  // binkd's inbound for password sessions
  std::string insecure() const { return ftn + "/insecure"; }
  std::string packets() const { return ftn + "/pkt"; }  // CrashMail's packet folder
  std::string binkd_cfg() const { return ftn + "/binkd.cfg"; }
  std::string crashmail_prefs() const { return ftn + "/crashmail.prefs"; }
  std::string log(const char* program) const { return ftn + "/" + program + ".log"; }
};

// The session password of two nodes (the same on both sides).
std::string session_password(int a, int b);

// Makes the node's folders and writes its binkd configuration: its address,
// its outbound, the inbounds, a server on 127.0.0.1:port, and every other
// node with its port and session password. rename_style: "" (binkd's
// default, ".1" added) or "extenstion" (binkd's spelling: the last character
// of the extension changed).
void write_binkd_config(const FtnNode& node, const std::vector<FtnNode>& all, const std::string& rename_style);

// CrashMail II: the netmail area in netmail(), packets into the outbound,
// attached files routed straight to their node, exported netmail with
// kill/sent deleted.
void write_crashmail_config(const FtnNode& node, const std::vector<FtnNode>& all);

// The paths of the files the flow files of an outbound tree list, prefixes
// ("^", "#", "~") taken off.
std::vector<std::string> flow_listed_files(const std::string& outbound);
// Flow and packet files queued in an outbound tree (*.?lo, *.?ut), sorted;
// an empty flow file (a poll) does not count.
std::vector<std::string> queued(const std::string& outbound);

}  // namespace fidonet_test

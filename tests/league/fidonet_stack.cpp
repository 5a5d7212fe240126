/*
 * Locates the binkd and CrashMail programs, runs them as child processes in their own process
 * groups with output appended to a log, writes one binkd config and one CrashMail config per node,
 * and reads the state of an outbound tree. `start` forks the child, and `wait_for` and
 * `stop_group` share a `reaped` flag so that a child already reaped is never signalled again.
 * `Background` keeps that pid and flag for a long-running server, and `run` does the same for one
 * short command. A server's config must be written before its `Background` starts, and
 * `wait_for_log` then confirms that it is listening.
 */
#include "fidonet_stack.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace fidonet_test {

namespace {

// The first folder holding an executable file of that name wins, and an empty result means the
// program is not installed.
std::string find_in(const std::vector<std::string>& dirs, const std::string& name) {
  for (const std::string& d : dirs) {
    std::string p = d + "/" + name;
    if (::access(p.c_str(), X_OK) == 0) return p;
  }
  return "";
}

// PATH folders come first and keep their order, so a copy found on PATH is preferred over the
// fixed system folders added after it, even when both hold one.
std::vector<std::string> program_dirs() {
  std::vector<std::string> dirs;
  if (const char* path = std::getenv("PATH")) {
    std::stringstream ss(path);
    for (std::string d; std::getline(ss, d, ':');)
      if (!d.empty()) dirs.push_back(d);
  }
  // binkd is a daemon: Debian puts it in /usr/sbin, not always on a user's PATH.
  for (const char* d : {"/usr/sbin", "/usr/bin", "/sbin", "/bin"}) dirs.push_back(d);
  return dirs;
}

// Starts argv in a new process group with its output appended to `log`.
pid_t start(const std::vector<std::string>& argv, const std::string& cwd, const std::string& log) {
  // Taken before the fork so the child can tell whether the parent died before the death signal
  // was armed.
  pid_t parent = ::getpid();
  pid_t pid = ::fork();
  if (pid != 0) return pid;
  ::setpgid(0, 0);
  // Ends with the test process, however that ends.
  ::prctl(PR_SET_PDEATHSIG, SIGTERM);
  // A parent gone before `prctl` would leave the child orphaned with no signal to end it, so the
  // child exits at once.
  if (::getppid() != parent) ::_exit(127);
  int in = ::open("/dev/null", O_RDONLY);
  int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  // Exit code 127 here, and after a failed `execv`, is what `run` then reports as the child's
  // status.
  if (in < 0 || out < 0 || ::chdir(cwd.c_str()) != 0) ::_exit(127);
  ::dup2(in, 0);
  ::dup2(out, 1);
  ::dup2(out, 2);
  // `execv` does not search PATH, so argv[0] must be a full path such as the one `find_in`
  // returns.
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  ::execv(args[0], args.data());
  ::_exit(127);
}

// Waits for the child up to timeout_ms; its exit status, or -1 (still running).
int wait_for(pid_t pid, int timeout_ms, bool* reaped) {
  // Polls every 10 ms without blocking. A child ended by a signal also yields -1, and only
  // `*reaped` tells that apart from a timeout.
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    int status = 0;
    pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == pid) {
      *reaped = true;
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // An error such as an already-reaped pid counts as reaped, so `stop_group` will not signal a
    // process group whose id may have been reused.
    if (r < 0) {
      *reaped = true;
      return -1;
    }
    if (std::chrono::steady_clock::now() >= until) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// Stops the process group of a child we started, then reaps the child.
void stop_group(pid_t pid, bool* reaped) {
  // The negative pid in `kill` reaches the whole group made by `setpgid`. SIGTERM comes first,
  // then SIGKILL after 5 s without an exit.
  if (pid <= 0 || *reaped) return;
  ::kill(-pid, SIGTERM);
  if (wait_for(pid, 5000, reaped) == -1 && !*reaped) {
    ::kill(-pid, SIGKILL);
    wait_for(pid, 5000, reaped);
  }
}

void write_text(const std::string& path, const std::string& text) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << text;
}

// Matches extensions like ".clo" or ".hlo": four characters with the dot, ending in "lo". The
// letter after the dot is the flavour that the test compares.
bool is_flow(const fs::path& p) {
  std::string e = p.extension().string();
  return e.size() == 4 && e.substr(2) == "lo";
}

// Matches packet extensions like ".out" or ".hut".
bool is_packet(const fs::path& p) {
  std::string e = p.extension().string();
  return e.size() == 4 && e.substr(2) == "ut";
}

// Every file of an outbound tree: the folder, the folders of other zones
// beside it and the point folders in them.
std::vector<fs::path> outbound_files(const std::string& outbound) {
  // For an outbound "f3/outbound", sibling folders whose names start with "outbound" (other zones,
  // say "outbound.002") are scanned recursively, point folders included. Errors are ignored and
  // give fewer files; the sort keeps the order stable.
  std::vector<fs::path> files;
  fs::path base(outbound);
  std::error_code ec;
  for (const auto& zone : fs::directory_iterator(base.parent_path(), ec)) {
    std::string name = zone.path().filename().string();
    if (!zone.is_directory() || name.rfind(base.filename().string(), 0) != 0) continue;
    for (const auto& e : fs::recursive_directory_iterator(zone.path(), ec))
      if (e.is_regular_file()) files.push_back(e.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace

std::string binkd_program() { return find_in(program_dirs(), "binkd"); }
std::string crashmail_program() { return find_in(program_dirs(), "crashmail"); }

// Returns -1 when the fork fails or on a timeout; on a timeout the whole process group is stopped
// first.
int run(const std::vector<std::string>& argv, const std::string& cwd, const std::string& log, int timeout_ms) {
  pid_t pid = start(argv, cwd, log);
  if (pid < 0) return -1;
  bool reaped = false;
  int code = wait_for(pid, timeout_ms, &reaped);
  if (!reaped) {
    stop_group(pid, &reaped);
    return -1;
  }
  return code;
}

// Binding port 0 on loopback lets the kernel pick a free port, which is read back and released.
// Another process may take it before binkd binds it, which is why the server start retries.
int free_port() {
  int s = ::socket(AF_INET, SOCK_STREAM, 0);
  if (s < 0) return -1;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = 0;
  socklen_t len = sizeof a;
  int port = -1;
  if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0)
    port = ntohs(a.sin_port);
  ::close(s);
  return port;
}

Background::Background(const std::vector<std::string>& argv, const std::string& cwd, const std::string& log)
    : pid_(start(argv, cwd, log)) {}

Background::~Background() { stop(); }

// A zero-timeout poll; once the child is reaped, the answer stays false.
bool Background::running() {
  if (pid_ <= 0 || reaped_) return false;
  wait_for(pid_, 0, &reaped_);
  return !reaped_;
}

void Background::stop() { stop_group(pid_, &reaped_); }

// Rereads the whole log every 20 ms. Even when the text is found, it still requires the server to
// be alive, since binkd may log the line and then exit.
bool wait_for_log(Background& server, const std::string& log, const std::string& text, int timeout_ms) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (std::chrono::steady_clock::now() < until) {
    std::ifstream f(log, std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    if (all.find(text) != std::string::npos) return server.running();
    if (!server.running()) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// Symmetric in its arguments: nodes 3 and 1 both get "Pw1x3", so both ends of a link use the same
// password.
std::string session_password(int a, int b) {
  return "Pw" + std::to_string(std::min(a, b)) + "x" + std::to_string(std::max(a, b));
}

void write_binkd_config(const FtnNode& node, const std::vector<FtnNode>& all, const std::string& rename_style) {
  for (const std::string& d : {node.outbound(), node.inbound(), node.insecure(), node.ftn + "/partial"})
    fs::create_directories(d);
  // The zone is the address up to ':', so "2:200/3" gives zone 2 for this outbound, matching
  // CrashMail's DEFAULTZONE.
  std::ostringstream c;
  // The outbound folder serves the node's own zone, as CrashMail sees it too.
  c << "domain fidonet " << node.outbound() << " " << node.address.substr(0, node.address.find(':')) << "\n"
    << "address " << node.address << "@fidonet\n"
    << "sysname \"Board " << node.number << "\"\n"
    << "sysop \"Sysop " << node.number << "\"\n"
    << "location \"Test\"\n"
    << "nodeinfo 115200,TCP,BINKP\n"
    << "listen 127.0.0.1:" << node.port << "\n"
    << "log " << node.log("binkd") << "\n"
    << "loglevel 4\n"
    << "conlog 0\n"
    << "inbound " << node.inbound() << "\n"
    << "inbound-nonsecure " << node.insecure() << "\n"
    << "temp-inbound " << node.ftn << "/partial\n";
  // An empty style leaves binkd's default renaming in force.
  if (!rename_style.empty()) c << "rename-style " << rename_style << "\n";
  // Nodes are told apart by `number`, so two nodes with the same number would leave each other
  // out.
  for (const FtnNode& other : all)
    if (other.number != node.number)
      c << "node " << other.address << "@fidonet 127.0.0.1:" << other.port << " "
        << session_password(node.number, other.number) << "\n";
  write_text(node.binkd_cfg(), c.str());
}

void write_crashmail_config(const FtnNode& node, const std::vector<FtnNode>& all) {
  for (const std::string& d :
       {node.netmail(), node.outbound(), node.inbound(), node.packets(), node.ftn + "/cmtmp", node.ftn + "/bad"})
    fs::create_directories(d);
  std::ostringstream c;
  // The NODE lines below give every peer empty password fields, and ROUTE sends all mail directly
  // to the matching node.
  c << "SYSOP \"Sysop " << node.number << "\"\n"
    << "LOGFILE \"" << node.log("crashmail") << "\"\n"
    << "LOGLEVEL 5\n"
    << "DUPEFILE \"" << node.ftn << "/dupes\" 200\n"
    << "DUPEMODE BAD\n"
    << "DEFAULTZONE " << node.address.substr(0, node.address.find(':')) << "\n"
    << "INBOUND \"" << node.inbound() << "\"\n"
    << "OUTBOUND \"" << node.outbound() << "\"\n"
    << "TEMPDIR \"" << node.ftn << "/cmtmp\"\n"
    << "CREATEPKTDIR \"" << node.ftn << "/cmtmp\"\n"
    << "PACKETDIR \"" << node.packets() << "\"\n"
    << "STATSFILE \"" << node.ftn << "/stats\"\n"
    << "FORCEINTL\n"
    << "ALLOWKILLSENT\n"
    << "AKA " << node.address << "\n"
    << "DOMAIN \"FidoNet\"\n";
  for (const FtnNode& other : all)
    if (other.number != node.number) c << "NODE " << other.address << " \"\" \"\"\n";
  c << "ROUTE \"*:*/*.*\" \"*:*/*.*\" " << node.address << "\n"
    << "NETMAIL \"NETMAIL\" " << node.address << " MSG \"" << node.netmail() << "\"\n"
    << "AREA \"BAD\" " << node.address << " MSG \"" << node.ftn << "/bad\"\n";
  write_text(node.crashmail_prefs(), c.str());
}

// Each line loses trailing CR/LF and one leading directive character (^, # or ~), leaving the path
// of the file to be sent; blank lines are skipped.
std::vector<std::string> flow_listed_files(const std::string& outbound) {
  std::vector<std::string> out;
  for (const fs::path& p : outbound_files(outbound)) {
    if (!is_flow(p)) continue;
    std::ifstream f(p);
    for (std::string line; std::getline(f, line);) {
      while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
      if (!line.empty() && (line[0] == '^' || line[0] == '#' || line[0] == '~')) line.erase(0, 1);
      if (!line.empty()) out.push_back(line);
    }
  }
  return out;
}

// A flow file counts only when it is not empty, while a packet counts at any size.
std::vector<std::string> queued(const std::string& outbound) {
  std::vector<std::string> out;
  std::error_code ec;
  for (const fs::path& p : outbound_files(outbound))
    if ((is_flow(p) && fs::file_size(p, ec) > 0) || is_packet(p)) out.push_back(p.string());
  return out;
}

}  // namespace fidonet_test

/*
 * Starts a program with fork and execve, its caller side on a pseudo-terminal, pipes or a socket
 * pair, and renders what it sends through a Renderer. start prepares the environment and
 * arguments, opens the descriptors for the chosen transport and forks; start_child rewires the
 * child's descriptors and execs, while the parent keeps in_fd_, out_fd_ and err_fd_. pump polls
 * output and stderr, passes output through the optional TelnetClient into term_, and sends
 * answerback and cursor reports straight back. reap records the exit status, and the waits call
 * pump in slices of at most 100 ms until their condition holds, the program has finished or the
 * deadline passes. hang_up closes the caller side in the way each transport needs.
 */
#include "harness/pty_harness.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace tw_harness {

namespace {

// Uses the monotonic clock, so deadlines do not move when the wall clock is changed.
long long now_ms() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Returns the text before '='. A string without '=' yields the whole string, because substr to
// npos takes everything.
std::string key_name(const std::string& s) { return s.substr(0, s.find('=')); }

// The child's environment: ours (or only PATH) with the options' entries
// put over it.
std::vector<std::string> child_environment(const Options& opt) {
  std::vector<std::string> env;
  if (!opt.clear_env) {
    // The locale of whoever runs the tests must not choose the program's
    // character set: a test that wants one says so in opt.env.
    for (char** e = environ; *e; ++e) {
      std::string k = key_name(*e);
      if (k != "LANG" && k != "LC_ALL" && k != "LC_CTYPE") env.emplace_back(*e);
    }
  } else if (const char* path = getenv("PATH")) {
    env.push_back(std::string("PATH=") + path);
  }
  // Each added entry first removes every entry with the same name, so the last one wins. For
  // example, TW_X=1 inherited and {"TW_X=42"} given leave only TW_X=42.
  for (const std::string& add : opt.env) {
    std::string k = key_name(add);
    std::erase_if(env, [&k](const std::string& e) { return key_name(e) == k; });
    env.push_back(add);
  }
  return env;
}

// The child's command line; a relative program path means from here, not
// from the program's folder.
std::vector<std::string> child_arguments(const Options& opt) {
  std::vector<std::string> args = opt.argv;
  // Only paths that contain a slash but do not start with one are rebased: "bin/x" run from /t
  // becomes /t/bin/x. This matters because the child may chdir to opt.cwd before execve. A bare
  // name such as "sh" is left as it is.
  if (!args[0].empty() && args[0][0] != '/' && args[0].find('/') != std::string::npos) {
    char here[4096];
    // If getcwd fails, the path stays relative and is resolved from opt.cwd.
    if (getcwd(here, sizeof here)) args[0] = std::string(here) + "/" + args[0];
  }
  return args;
}

// Pointers into strings for execve, ending with nullptr.
std::vector<char*> pointers(std::vector<std::string>& strings) {
  // The pointers point into `strings`, which must outlive the result. start keeps both as locals
  // until after fork.
  std::vector<char*> out;
  for (std::string& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

}  // namespace

// The renderer undoes 0xFF doubling itself only for a socket without a telnet client. With
// telnet_client, client_->from_door processes the stream before it reaches the renderer.
Harness::Harness(const Options& options)
    : opt_(options),
      term_(options.rows, options.cols, options.utf8,
            options.transport == Transport::kSocket && !options.telnet_client) {
  if (opt_.argv.empty()) throw std::invalid_argument("Harness: no program");
  term_.set_avatar(opt_.avatar);
  term_.set_ambiguous_wide(opt_.ambiguous_wide);
  term_.set_draws_control_bytes(opt_.draws_control_bytes);
  // client_ must exist before start, because pump and send use it from the first byte.
  if (opt_.telnet_client) client_ = std::make_unique<TelnetClient>(opt_.rows, opt_.cols);
  start();
}

// A program still running is killed, then reaped with a blocking wait so no zombie is left behind.
Harness::~Harness() {
  if (pid_ > 0 && !exited_) {
    ::kill(pid_, SIGKILL);
    reap(true);
  }
  close_caller_fds();
  if (err_fd_ >= 0) ::close(err_fd_);
}

void Harness::close_caller_fds() {
  // For the pty and socket transports, in_fd_ and out_fd_ are the same descriptor, so it is closed
  // only once. Resetting both to -1 makes a second call do nothing.
  if (in_fd_ >= 0 && in_fd_ != out_fd_) ::close(in_fd_);
  if (out_fd_ >= 0) ::close(out_fd_);
  in_fd_ = out_fd_ = -1;
}

void Harness::start() {
  // Environment and command line for the child, prepared before fork.
  std::vector<std::string> env = child_environment(opt_);
  std::vector<std::string> args = child_arguments(opt_);
  std::vector<char*> envp = pointers(env);
  std::vector<char*> argv = pointers(args);

  int err_pipe[2] = {-1, -1};
  int in_pipe[2] = {-1, -1}, out_pipe[2] = {-1, -1}, sock[2] = {-1, -1};
  int master = -1;
  std::string slave_name;
  // A pty is used for kPty and kPipeInPtyOut. O_NOCTTY keeps the master from becoming the
  // harness's controlling terminal.
  bool pty = opt_.transport == Transport::kPty || opt_.transport == Transport::kPipeInPtyOut;
  if (pty) {
    master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
      throw std::runtime_error("Harness: no pseudo-terminal");
    slave_name = ptsname(master);
  }
  if (opt_.transport == Transport::kPipeInPtyOut && pipe2(in_pipe, O_CLOEXEC) != 0)
    throw std::runtime_error("Harness: pipe");
  // The stderr pipe exists only without a pty, since the pty transports put stderr on the
  // terminal.
  if (!pty) {
    if (pipe2(err_pipe, O_CLOEXEC) != 0) throw std::runtime_error("Harness: pipe");
    if (opt_.transport == Transport::kPipes) {
      if (pipe2(in_pipe, O_CLOEXEC) != 0 || pipe2(out_pipe, O_CLOEXEC) != 0) throw std::runtime_error("Harness: pipe");
    } else if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sock) != 0) {
      throw std::runtime_error("Harness: socketpair");
    }
  }

  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("Harness: fork");
  // start_child never returns: it ends in execve or _exit.
  if (pid == 0) start_child(slave_name, in_pipe, out_pipe, err_pipe, sock, argv, envp);
  pid_ = pid;
  // The parent closes the child's pipe ends so that its reads see EOF once the program and its
  // children have closed theirs.
  if (opt_.transport == Transport::kPty) {
    in_fd_ = out_fd_ = master;
  } else if (opt_.transport == Transport::kPipeInPtyOut) {
    ::close(in_pipe[0]);
    in_fd_ = in_pipe[1];
    // pty_fd_ keeps the master so that pty_output_processing can query it.
    out_fd_ = pty_fd_ = master;
  } else {
    ::close(err_pipe[1]);
    err_fd_ = err_pipe[0];
    if (opt_.transport == Transport::kPipes) {
      ::close(in_pipe[0]);
      ::close(out_pipe[1]);
      in_fd_ = in_pipe[1];
      out_fd_ = out_pipe[0];
    } else {
      ::close(sock[1]);
      in_fd_ = out_fd_ = sock[0];
    }
  }
  // Writing to a program that has gone must not kill the test.
  ::signal(SIGPIPE, SIG_IGN);
}

// In the child: only async-signal-safe calls.
void Harness::start_child(const std::string& slave_name, int in_pipe[2], int out_pipe[2], int err_pipe[2], int sock[2],
                          std::vector<char*>& argv, std::vector<char*>& envp) {
  // A new session leaves the child without a controlling terminal. TIOCSCTTY below then makes the
  // slave its controlling terminal, which is why closing the master delivers SIGHUP.
  setsid();
  if (!slave_name.empty()) {
    int slave = open(slave_name.c_str(), O_RDWR);
    // Exit code 126 marks a setup failure and 127 a failed execve; wait_exit reports both.
    if (slave < 0) _exit(126);
    struct winsize ws;
    std::memset(&ws, 0, sizeof ws);
    ws.ws_row = static_cast<unsigned short>(opt_.rows);
    ws.ws_col = static_cast<unsigned short>(opt_.cols);
    // The window size is set before the program starts, so its first query already sees rows x
    // cols.
    ioctl(slave, TIOCSWINSZ, &ws);
    if (opt_.transport == Transport::kPty) {
      ioctl(slave, TIOCSCTTY, 0);
      dup2(slave, 0);
    } else {
      dup2(in_pipe[0], 0);  // keys through a pipe, the screen on the terminal
    }
    dup2(slave, 1);
    dup2(slave, 2);
    if (slave > 2) close(slave);
  } else {
    // On the socket transport, stdin and stdout are /dev/null, so the program must use descriptor
    // socket_fd.
    int devnull = open("/dev/null", O_RDWR);
    if (opt_.transport == Transport::kPipes) {
      dup2(in_pipe[0], 0);
      dup2(out_pipe[1], 1);
    } else {
      dup2(devnull, 0);
      dup2(devnull, 1);
      dup2(sock[1], opt_.socket_fd);  // dup2 clears close-on-exec
    }
    dup2(err_pipe[1], 2);
  }
  ::signal(SIGPIPE, SIG_DFL);
  if (!opt_.cwd.empty() && chdir(opt_.cwd.c_str()) != 0) _exit(126);
  execve(argv[0], argv.data(), envp.data());
  _exit(127);
}

bool Harness::pty_output_processing() const {
  // Only the pty transports have a descriptor to query; on the other transports fd is -1, and the
  // result is false.
  int fd = opt_.transport == Transport::kPty ? out_fd_ : pty_fd_;
  struct termios t;
  if (fd < 0 || tcgetattr(fd, &t) != 0) return false;
  return (t.c_oflag & OPOST) != 0;
}

void Harness::send(const std::string& bytes) {
  if (!client_) {
    send_raw(bytes);
    return;
  }
  // typed splits the keys into bytes for the door and local echo. The echo goes onto the screen
  // directly, without passing through the program.
  std::string to_door, echo;
  client_->typed(bytes, &to_door, &echo);
  if (!echo.empty()) term_.feed(echo);
  send_raw(to_door);
}

// Loops over partial writes. Any error other than EINTR, such as EPIPE once the program is gone,
// drops the rest without notice. After hang_up, in_fd_ is -1 and nothing is sent.
void Harness::send_raw(const std::string& bytes) {
  if (in_fd_ < 0) return;
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t w = ::write(in_fd_, bytes.data() + done, bytes.size() - done);
    if (w < 0) {
      if (errno == EINTR) continue;
      return;
    }
    done += static_cast<size_t>(w);
  }
}

// Records 0-255 for a normal exit or 128 + signal, so SIGKILL gives 137. Without block, waitpid
// returns 0 while the child runs and nothing changes.
void Harness::reap(bool block) {
  if (pid_ <= 0 || exited_) return;
  int status = 0;
  pid_t r;
  do {
    r = ::waitpid(pid_, &status, block ? 0 : WNOHANG);
  } while (r < 0 && errno == EINTR);
  if (r == pid_) {
    exited_ = true;
    if (WIFEXITED(status))
      exit_code_ = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
      exit_code_ = 128 + WTERMSIG(status);
  }
}

// Both conditions are needed so that output written just before the exit is still read. An out_fd_
// of -1 after hang_up counts as read to the end.
bool Harness::finished() const { return exited_ && (out_eof_ || out_fd_ < 0); }

// Until something arrives, poll waits in slices of at most 20 ms until the deadline. After the
// first data, it polls with no wait and returns on the first empty poll, so one call drains what
// is ready without waiting for more.
bool Harness::pump(int timeout_ms) {
  long long deadline = now_ms() + timeout_ms;
  bool got_any = false;
  for (;;) {
    reap(false);
    struct pollfd p[2];
    int n = 0;
    int out_idx = -1, err_idx = -1;
    if (out_fd_ >= 0 && !out_eof_) {
      p[n].fd = out_fd_;
      p[n].events = POLLIN;
      p[n].revents = 0;
      out_idx = n++;
    }
    if (err_fd_ >= 0) {
      p[n].fd = err_fd_;
      p[n].events = POLLIN;
      p[n].revents = 0;
      err_idx = n++;
    }
    long long left = deadline - now_ms();
    if (left < 0) left = 0;
    // Once something arrived, only collect what follows at once.
    int wait = got_any || finished() ? 0 : static_cast<int>(std::min<long long>(left, 20));
    // With no descriptors left, poll acts only as a sleep.
    int r = ::poll(n ? p : nullptr, static_cast<nfds_t>(n), wait);
    if (r < 0) {
      if (errno == EINTR) continue;
      return !finished();
    }
    if (r == 0) {
      if (got_any || finished() || now_ms() >= deadline) return !finished();
      continue;
    }
    char buf[4096];
    // POLLHUP and POLLERR lead to a read as well, so EOF or EIO is seen and sets out_eof_.
    if (out_idx >= 0 && (p[out_idx].revents & (POLLIN | POLLHUP | POLLERR))) {
      ssize_t k = ::read(out_fd_, buf, sizeof buf);
      if (k > 0) {
        // A terminal with an answerback answers ENQ at once, before anything else.
        if (!opt_.answerback.empty())
          for (ssize_t i = 0; i < k; ++i)
            if (buf[i] == '\x05') send_raw(opt_.answerback);
        // raw_ keeps the bytes before telnet or 0xFF processing, which is why the socket test sees
        // FF FF there.
        raw_.append(buf, static_cast<size_t>(k));
        std::string bytes(buf, static_cast<size_t>(k));
        if (client_) {
          std::string shown, client_answers;
          client_->from_door(bytes, &shown, &client_answers);
          send_raw(client_answers);
          bytes.swap(shown);
        }
        term_.feed(bytes);

        // Answers of the terminal (cursor position reports) go back to the program.
        std::string answers = term_.take_answers();
        if (!answers.empty() && opt_.reports_cursor) send_raw(answers);
        got_any = true;
      } else if (k == 0 || (errno != EINTR && errno != EAGAIN)) {
        out_eof_ = true;  // pty: EIO once the program and its children are gone
      }
    }
    if (err_idx >= 0 && (p[err_idx].revents & (POLLIN | POLLHUP | POLLERR))) {
      ssize_t k = ::read(err_fd_, buf, sizeof buf);
      if (k > 0) {
        err_.append(buf, static_cast<size_t>(k));
      } else if (k == 0 || errno != EINTR) {
        ::close(err_fd_);
        err_fd_ = -1;
      }
    }
  }
}

// The screen is checked before each pump, so text already shown returns at once. The wait returns
// false as soon as the program has finished, well before a long timeout.
bool Harness::wait_for_text(const std::string& text, int timeout_ms) {
  long long deadline = now_ms() + timeout_ms;
  for (;;) {
    if (contains(text)) return true;
    if (finished() || now_ms() >= deadline) return false;
    pump(static_cast<int>(std::max<long long>(0, std::min<long long>(deadline - now_ms(), 100))));
  }
}

// Same loop as wait_for_text with the test inverted. It returns false when the program finishes
// with the text still shown.
bool Harness::wait_for_no_text(const std::string& text, int timeout_ms) {
  long long deadline = now_ms() + timeout_ms;
  for (;;) {
    if (!contains(text)) return true;
    if (finished() || now_ms() >= deadline) return false;
    pump(static_cast<int>(std::max<long long>(0, std::min<long long>(deadline - now_ms(), 100))));
  }
}

// Searches raw_, before decoding, so bytes the renderer changes, such as doubled 0xFF, can still
// be found.
bool Harness::wait_for_output(const std::string& bytes, int timeout_ms) {
  long long deadline = now_ms() + timeout_ms;
  for (;;) {
    if (raw_.find(bytes) != std::string::npos) return true;
    if (finished() || now_ms() >= deadline) return false;
    pump(static_cast<int>(std::max<long long>(0, std::min<long long>(deadline - now_ms(), 100))));
  }
}

// Each round pumps for up to 50 ms. After the exit, up to 50 more 10 ms pumps collect the
// remaining output. On timeout, the program is killed and reaped, and the result is -1 even though
// exit_code_ is then set.
int Harness::wait_exit(int timeout_ms) {
  long long deadline = now_ms() + timeout_ms;
  for (;;) {
    pump(50);
    if (exited_) {
      // Collect the last output.
      for (int i = 0; i < 50 && !finished(); ++i) pump(10);
      return exit_code_;
    }
    if (now_ms() >= deadline) {
      ::kill(pid_, SIGKILL);
      reap(true);
      return -1;
    }
  }
}

// Reaps without blocking, so a program that has just exited is reported at once.
bool Harness::running() {
  reap(false);
  return !exited_;
}

// Closing only the key pipe gives the program EOF on stdin, while out_eof_ stays false so its
// screen output is still read.
void Harness::hang_up() {
  if (opt_.transport == Transport::kPipeInPtyOut) {
    // The keys end; the screen is read on.
    if (in_fd_ >= 0) ::close(in_fd_);
    in_fd_ = -1;
    return;
  }
  if (opt_.transport == Transport::kPty) {
    // Closing the master hangs the terminal up; keep reading nothing more.
    if (out_fd_ >= 0) ::close(out_fd_);
    in_fd_ = out_fd_ = -1;
    out_eof_ = true;
    return;
  }
  // err_fd_ stays open, so stderr written after the hang-up is still collected.
  close_caller_fds();
  out_eof_ = true;
}

void Harness::resize(int rows, int cols) {
  // For both pty transports, out_fd_ is the master. After hang_up on kPty it is -1, and the call
  // does nothing.
  if ((opt_.transport != Transport::kPty && opt_.transport != Transport::kPipeInPtyOut) || out_fd_ < 0) return;
  term_.resize(rows, cols);
  struct winsize ws;
  std::memset(&ws, 0, sizeof ws);
  ws.ws_row = static_cast<unsigned short>(rows);
  ws.ws_col = static_cast<unsigned short>(cols);
  ioctl(out_fd_, TIOCSWINSZ, &ws);
}

void Harness::signal(int sig) {
  // Only an unreaped child is signalled, so a reaped pid that may have been reused is left alone.
  if (pid_ > 0 && !exited_) ::kill(pid_, sig);
}

}  // namespace tw_harness

// Why a run cannot go on. The subsystems never end the process: the place
// that meets one of these shows and logs it, then hands it up unchanged,
// and the program decides how the run ends (door/app.h, exit_code_for).
#pragma once

namespace core {

class [[nodiscard]] Halt {
 public:
  enum Why {
    kNone,        // go on
    kPlayerFile,  // the player file (or a league record file) cannot be opened
    kArchiver,    // an archiver or a copy command cannot be run
    kSigning,     // this BBS has a secret key but cannot sign a package

    kLockFile,      // a lock file between nodes cannot be opened or locked
    kSignal,        // a hang-up or termination signal came while waiting for a lock
    kCallerLeaves,  // the caller does not play: declined to join, plays on another BBS or node, no room
    kNotJoined,     // a newcomer's record could not be written
  };
  constexpr Halt(Why why = kNone) : why_(why) {}  // NOLINT: a reason converts to a halt
  // True when the run cannot go on.
  constexpr explicit operator bool() const { return why_ != kNone; }
  constexpr Why why() const { return why_; }
  constexpr bool operator==(const Halt&) const = default;

 private:
  Why why_;
};

// A value, or the halt that left none.
template <typename T>
struct [[nodiscard]] Result {
  T value{};
  Halt halt;
};

}  // namespace core

// Who a run is: the superuser in a data folder that belongs to the BBS's
// user would leave files that user cannot open (the lock of the daily
// maintenance, CURRENT.DAY, WEB/) and the next caller would be turned away.
#pragma once

#include <string>

#include "platform/platform.h"

namespace door {

// What the run's identity and the data folder's owner call for.
enum class IdentityStep {
  kGoOn,         // this user owns the folder, or is no superuser (its own rights decide)
  kBecomeOwner,  // superuser, another user's folder, --as-owner: take the owner's identity
  kRefuse,       // superuser, another user's folder, no --as-owner
};
IdentityStep identity_step(bool superuser, unsigned run_user, const plat::Owner& folder, bool as_owner);

// The message of a refused run: who owns the folder and how to run as them.
std::string refusal_text(const std::string& folder, const std::string& owner_name, const std::string& mode_word);

// Before the run makes or changes any file: refuses the superuser in another
// user's data folder (with a message on standard error and exit code 1),
// unless --as-owner is on the command line; then the run becomes the
// folder's owner, so that everything it makes is theirs.
void settle_run_identity(const std::string& command_line, const std::string& mode_word);

}  // namespace door

/*
 * Decides, before the run makes any file, whether a superuser run in a data folder owned by
 * another user goes on, takes that owner's identity, or stops. identity_step is the pure decision;
 * settle_run_identity gathers its inputs from the platform, taking the current directory as the
 * data folder, and then returns, prints refusal_text and exits with 1, or becomes the owner and
 * exits with 1 if that fails.
 */
#include "door/run_as.h"

#include <cstdio>
#include <cstdlib>

#include "core/ids.h"
#include "door/app.h"

namespace door {

IdentityStep identity_step(bool superuser, unsigned run_user, const plat::Owner& folder, bool as_owner) {
  // A run that is not the superuser goes on whatever the owner, since its own rights decide what
  // it may touch; a superuser that already owns the folder goes on too.
  if (!superuser || folder.user == run_user) return IdentityStep::kGoOn;
  return as_owner ? IdentityStep::kBecomeOwner : IdentityStep::kRefuse;
}

std::string refusal_text(const std::string& folder, const std::string& owner_name, const std::string& mode_word) {
  std::string id = core::kProgramId;
  // Example: with no mode word the suggested command ends in " -L" (a local run); with ROUTE it
  // ends in " ROUTE".
  std::string example = "./" + id + (mode_word.empty() ? std::string(" -L") : " " + mode_word);
  return id + ": this run is the superuser's (root), but the data folder " + folder + " belongs to " + owner_name +
         ": files made now would belong to root, and the door, run by the BBS as " + owner_name +
         ", could not open them.\n" + id + ": run it as " + owner_name + " (runuser -u " + owner_name + " -- " +
         example + "), or add --as-owner to run it as " + owner_name + " from here. Nothing was changed.\n";
}

void settle_run_identity(const std::string& command_line, const std::string& mode_word) {
  plat::Owner folder;
  // When the folder's owner cannot be read, no identity step is taken at all.
  if (!plat::entry_owner(".", &folder)) return;  // the run's own file errors say it
  IdentityStep step = identity_step(plat::running_as_superuser(), plat::effective_user(), folder,
                                    command_line_has(command_line, "--as-owner"));
  if (step == IdentityStep::kGoOn) return;
  std::string owner = plat::user_name(folder.user);
  if (step == IdentityStep::kRefuse) {
    std::fputs(refusal_text(plat::current_directory(), owner, mode_word).c_str(), stderr);
    std::fflush(stderr);
    std::exit(1);
  }
  std::string why;
  if (!plat::become_owner(folder, &why)) {
    std::fprintf(stderr, "%s: cannot run as %s, the owner of the data folder: %s\n", core::kProgramId, owner.c_str(),
                 why.c_str());
    std::exit(1);
  }
}

}  // namespace door

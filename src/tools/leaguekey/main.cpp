// LEAGUEKEY: this BBS's key for signed league packages.
//   LEAGUEKEY new [folder]   writes a new secret key QAX_FC.KEY into the door
//                            folder (the current folder unless one is given),
//                            readable by its owner only, never over an old
//                            one, and prints the LinkKey line for INTERBBS.CFG
//   LEAGUEKEY show [folder]  prints that line again
// The line goes to standard output alone, the advice to standard error.
#include <cstdio>
#include <cstring>
#include <string>

#include "league/signature.h"
#include "platform/platform.h"

namespace {

using namespace league::sign;

// Exit codes: kNoKey is used both when new finds a key already there and when show finds none, and
// kCannotWrite also covers key generation failing.
enum Exit { kOk = 0, kUsage = 1, kNoKey = 2, kBadKey = 3, kCannotWrite = 4 };

const char kUsageText[] =
    "LEAGUEKEY: this BBS's key for signed league packages\n"
    "\n"
    "  LEAGUEKEY new [folder]    writes a new secret key QAX_FC.KEY into the door folder\n"
    "                            (the current folder unless one is given) and prints the\n"
    "                            line to add under this BBS's LinkWith entry in INTERBBS.CFG\n"
    "  LEAGUEKEY show [folder]   prints that line again\n"
    "\n"
    "QAX_FC.KEY is the BBS's secret: only its owner may read it, it never leaves the\n"
    "BBS, and LEAGUEKEY never replaces it. Send the LinkKey line to the league's\n"
    "coordinator, who adds it to the league file every member receives.\n";

int usage() {
  std::fputs(kUsageText, stderr);
  return kUsage;
}

std::string key_path(const std::string& folder) {
  if (folder.empty()) return kKeyFileName;
  // A separator is added only when the folder lacks a trailing one. For example, "DOOR" becomes
  // "DOOR", DIRSEP, then kKeyFileName, while a folder already ending in DIRSEP_CHAR just gets the
  // name appended. An empty folder gives the bare name, relative to the current folder.
  return folder + (folder.back() == DIRSEP_CHAR ? "" : DIRSEP) + kKeyFileName;
}

int make_key(const std::string& path) {
  // An existing key file stops the run before any key is generated, so its secret is not replaced
  // here.
  if (plat::file_exists(path)) {
    std::fprintf(stderr,
                 "LEAGUEKEY: %s already exists and is never replaced.\n"
                 "  LEAGUEKEY show prints its LinkKey line; to replace a lost or stolen key, see the sysop guide.\n",
                 path.c_str());
    return kNoKey;
  }
  SecretKey key;
  if (!generate_key(&key)) {
    std::fprintf(stderr, "LEAGUEKEY: no key could be made (the cryptography library cannot start)\n");
    return kCannotWrite;
  }
  std::string why;
  if (!write_new_key_file(path, key, &why)) {
    std::fprintf(stderr, "LEAGUEKEY: cannot write %s: %s\n", path.c_str(), why.c_str());
    return kCannotWrite;
  }
  // The LinkKey line is printed and flushed before the advice on standard error. It therefore
  // shows first when both streams share a terminal, and standard output holds only that line when
  // redirected.
  std::printf("%s\n", link_key_line(key.public_key).c_str());
  std::fflush(stdout);
  std::fprintf(stderr,
               "LEAGUEKEY: wrote the secret key %s (readable by its owner only; run the league jobs as that user).\n"
               "  Add the line above under this BBS's LinkWith line in INTERBBS.CFG and send it to the\n"
               "  league's coordinator. This BBS signs its packages from now on.\n",
               path.c_str());
  return kOk;
}

int show_key(const std::string& path) {
  if (!plat::file_exists(path)) {
    std::fprintf(stderr, "LEAGUEKEY: there is no %s; LEAGUEKEY new makes one.\n", path.c_str());
    return kNoKey;
  }
  // A non-empty text means the file's permissions expose it; show then refuses with kBadKey
  // without reading the secret.
  std::string exposure = key_file_exposure(path);
  if (!exposure.empty()) {
    std::fprintf(stderr, "LEAGUEKEY: %s; the door does not run so (chmod 600 %s).\n", exposure.c_str(), path.c_str());
    return kBadKey;
  }
  SecretKey key;
  std::string why;
  if (!read_key_file(path, &key, &why)) {
    std::fprintf(stderr, "LEAGUEKEY: %s cannot be used: %s\n", path.c_str(), why.c_str());
    return kBadKey;
  }
  std::printf("%s\n", link_key_line(key.public_key).c_str());
  return kOk;
}

}  // namespace

int main(int argc, char** argv) {
  // One command word and an optional folder are required; any other count prints the usage to
  // standard error and exits with kUsage.
  if (argc < 2 || argc > 3) return usage();
  std::string word = argv[1];
  // Only ASCII capitals are folded, so "NEW" and "Show" match the commands.
  for (char& c : word)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (word == "-?" || word == "/?" || word == "-h" || word == "--help") {
    // Help asked for explicitly goes to standard output with kOk, unlike the usage shown for bad
    // arguments.
    std::fputs(kUsageText, stdout);
    return kOk;
  }
  // The folder is resolved before the word is checked, and an unknown word still falls through to
  // usage.
  std::string path = key_path(argc == 3 ? argv[2] : "");
  if (word == "new") return make_key(path);
  if (word == "show") return show_key(path);
  return usage();
}

// Drop files: DOOR32.SYS, DOOR.SYS, DORINFOn.DEF and CHAIN.TXT, each reader
// on the same text. What a reader accepts must hold a usable caller.
#include "doorlib/dropfile.h"

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"

namespace {

// Fails the run on an accepted caller whose name is empty or past 35 characters, or whose node,
// minutes left or screen size lies outside the ranges checked below.
void check(const od::DropInfo& d, const char* kind) {
  if (d.caller_name.empty()) tw_fuzz::fail("%s: accepted without a caller name", kind);
  if (d.caller_name.size() > 35 || d.caller_alias.size() > 35) tw_fuzz::fail("%s: caller name too long", kind);
  // The four names are joined and checked byte by byte; the cast keeps bytes of 128 and above from
  // counting as control characters.
  for (char c : d.caller_name + d.caller_alias + d.bbs_name + d.sysop_name)
    if (static_cast<unsigned char>(c) < 32) tw_fuzz::fail("%s: control character in a name", kind);
  if (d.node < 0 || d.node > 32767) tw_fuzz::fail("%s: node %d", kind, d.node);
  if (d.minutes_left < 0) tw_fuzz::fail("%s: %d minutes left", kind, d.minutes_left);
  if (d.rows < 0 || d.rows > 255 || d.cols < 0 || d.cols > 255) tw_fuzz::fail("%s: screen size", kind);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  od::DropInfo d;
  std::string error;
  // Only a reader's acceptance leads to checks; text any reader rejects is fine.
  if (od::parse_door32(text, &d, &error)) check(d, "DOOR32.SYS");
  // Resetting stops a reader that accepts without setting a name from passing on the previous
  // reader's name.
  d = od::DropInfo();
  if (od::parse_door_sys(text, &d, &error)) check(d, "DOOR.SYS");
  d = od::DropInfo();
  if (od::parse_dorinfo(text, 3, &d, &error)) check(d, "DORINFO3.DEF");
  d = od::DropInfo();
  if (od::parse_chain_txt(text, &d, &error)) check(d, "CHAIN.TXT");
  return 0;
}

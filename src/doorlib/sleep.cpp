// od_sleep: a pause that keeps watching the caller.
#include <algorithm>

#include "door_state.h"
#include "opendoor.h"
#include "platform/platform.h"

namespace {
constexpr int kSliceMs = 100;       // how often a pause looks for a hang-up
constexpr int kEscapeWaitMs = 150;  // time to tell the Escape key from a sequence
}  // namespace

void od_sleep(int milliseconds) {
  od::DoorState& s = od::state();
  od::flush_output();
  long long end = plat::monotonic_ms() + std::max(0, milliseconds);
  // Only a caller's line can drop: the local console (also every batch
  // run, whose standard input may be anything) ends by a signal alone.
  bool line =
      s.channel && (od_control.connection == OdConnection::kStdio || od_control.connection == OdConnection::kSocket);
  for (;;) {
    if (!s.exiting && plat::hangup_signalled()) od::caller_gone();
    long long left = end - plat::monotonic_ms();
    if (left <= 0) return;
    int slice = static_cast<int>(std::min<long long>(left, kSliceMs));
    if (!line || s.exiting) {
      plat::sleep_ms(slice);
      continue;
    }
    unsigned char buf[256];
    long n = s.channel->read(buf, sizeof buf, slice, false);
    if (n < 0) od::caller_gone();
    if (od::follow_caller_size()) od::flush_output();
    if (n <= 0) continue;
    // Keys typed meanwhile wait in the key buffer; an escape sequence is
    // read to its end as a key wait would.
    s.decoder.feed(buf, static_cast<size_t>(n), &s.keys);
    while (s.decoder.pending()) {
      long m = s.channel->read(buf, sizeof buf, kEscapeWaitMs, false);
      if (m < 0) od::caller_gone();
      if (m == 0) {
        s.decoder.timeout(&s.keys);
        break;
      }
      s.decoder.feed(buf, static_cast<size_t>(m), &s.keys);
    }
  }
}

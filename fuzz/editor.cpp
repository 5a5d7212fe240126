// The message editors' key streams: the full-screen editor in its frame
// (with its pop-up menu on Ctrl-Z and Escape) for ANSI callers, the line
// editor for plain callers. Input: one byte (bit 0: line editor; bit 1: the
// text starts as a quote of what comes before kPartSeparator; bit 2: the
// first 512 keys come one at a time, each drawn, the rest as one paste),
// then the keys.
// The text never outgrows the message buffer, and no input may take more
// than a second of the processor: a key must not cost more as the text grows.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "messages/messages.h"
#include "program.h"

namespace {
constexpr double kMaxSeconds = 1.0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const unsigned mode = data[0];
  std::vector<std::string> parts = tw_fuzz::split_parts(data + 1, size - 1, 2);
  std::string keys = parts[1].empty() ? parts[0] : parts[1];
  std::string quote = parts[1].empty() ? std::string() : parts[0];

  od_testing::CallerOptions caller;
  caller.ansi = (mode & 1) == 0;
  messages::Context& ctx = tw_fuzz::fresh_program(caller).messages;
  if (mode & 2) {
    messages::set_message_text(ctx, quote.data(), quote.size());
    messages::quote_message_buffer(ctx, messages::kMaxQuote, caller.ansi);
  }
  size_t typed = mode & 4 ? std::min<size_t>(keys.size(), 512) : 0;
  tw_fuzz::type_keys(keys.substr(0, typed));
  if (typed < keys.size()) od_testing::caller().add_input(keys.substr(typed));

  double start = tw_fuzz::cpu_seconds();
  tw_fuzz::run_door([&] {
    if (caller.ansi)
      messages::edit_message_in_box(ctx);
    else
      messages::line_editor(ctx, 75, 15);
  });
  double used = tw_fuzz::cpu_seconds() - start;
  if (used > kMaxSeconds) tw_fuzz::fail("%zu keys took %.2f s", keys.size(), used);
  if (strnlen(ctx.buffer, messages::kMessageBufferSize) >= messages::kMessageBufferSize)
    tw_fuzz::fail("the message buffer lost its end");
  return 0;
}

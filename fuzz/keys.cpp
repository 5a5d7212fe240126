// Caller keys: the telnet filter (IAC commands, NAWS) and the key decoder
// (line ends, ANSI cursor-key sequences), then od_get_input over a memory
// caller. Input: one byte giving where the bytes are cut into reads, then the
// bytes as they come from the caller's line. However the bytes are cut into
// reads, the filter and the decoder must give the same result.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

#include "doorlib/input.h"
#include "doorlib/opendoor.h"
#include "fuzz_support.h"
#include "program.h"

namespace {

struct Decoded {
  std::string data;
  std::deque<int> keys;
  int width = 0, height = 0;
};

// Feeds `bytes` in reads of `step` bytes (0: all at once).
Decoded decode(const std::string& bytes, size_t step) {
  Decoded d;
  od::TelnetFilter telnet;
  od::KeyDecoder decoder;
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  size_t n = step == 0 ? bytes.size() : step;
  for (size_t at = 0; at < bytes.size(); at += n) {
    size_t k = std::min(n, bytes.size() - at);
    std::string data;
    telnet.feed(p + at, k, &data);
    d.data += data;
    decoder.feed(reinterpret_cast<const unsigned char*>(data.data()), data.size(), &d.keys);
  }
  decoder.timeout(&d.keys);
  d.width = telnet.width();
  d.height = telnet.height();
  return d;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t step = data[0] % 7 + 1;
  const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  Decoded whole = decode(bytes, 0), cut = decode(bytes, step);
  if (whole.data != cut.data) tw_fuzz::fail("the telnet filter depends on where reads end");
  if (whole.keys != cut.keys) tw_fuzz::fail("the key decoder depends on where reads end");
  if (whole.width != cut.width || whole.height != cut.height) tw_fuzz::fail("the window size depends on reads");
  for (int k : whole.keys)
    if (k <= 0 || (k > 255 && (k < OD_KEY_UP || k > OD_KEY_PGDN))) tw_fuzz::fail("key code %d", k);

  tw_fuzz::fresh_program();
  od_testing::caller().add_input(whole.data);
  tw_fuzz::run_door([] {
    for (;;) od_get_input(-1);
  });
  return 0;
}

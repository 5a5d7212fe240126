#include "input.h"

#include "opendoor.h"

namespace od {

namespace {
constexpr unsigned char IAC = 255, SB = 250, SE = 240, WILL = 251, DONT = 254;
constexpr unsigned char OPT_NAWS = 31;
}  // namespace

void TelnetFilter::feed(const unsigned char* p, size_t n, std::string* data, std::string* commands) {
  for (size_t i = 0; i < n; ++i) {
    unsigned char b = p[i];
    switch (state_) {
      case State::kData:
        if (b == IAC)
          state_ = State::kIac;
        else
          data->push_back(static_cast<char>(b));
        break;
      case State::kIac:
        if (b == IAC) {
          data->push_back(static_cast<char>(IAC));
          state_ = State::kData;
        } else if (b >= WILL && b <= DONT) {
          verb_ = b;
          state_ = State::kOption;
        } else if (b == SB) {
          sub_.clear();
          state_ = State::kSub;
        } else {
          state_ = State::kData;  // NOP, DM, BRK, IP, AO, AYT, EC, EL, GA
        }
        break;
      case State::kOption:
        if (commands) {
          commands->push_back(static_cast<char>(verb_));
          commands->push_back(static_cast<char>(b));
        }
        state_ = State::kData;
        break;
      case State::kSub:
        if (b == IAC)
          state_ = State::kSubIac;
        else if (sub_.size() < 64)
          sub_.push_back(static_cast<char>(b));
        break;
      case State::kSubIac:
        if (b == IAC) {
          if (sub_.size() < 64) sub_.push_back(static_cast<char>(IAC));
          state_ = State::kSub;
        } else {
          // SE (or anything else) ends the sub-negotiation.
          if (b == SE && sub_.size() >= 5 && static_cast<unsigned char>(sub_[0]) == OPT_NAWS) {
            auto u = [this](size_t k) { return static_cast<unsigned char>(sub_[k]); };
            width_ = u(1) * 256 + u(2);
            height_ = u(3) * 256 + u(4);
            ++size_reports_;
          }
          state_ = State::kData;
        }
        break;
    }
  }
}

void KeyDecoder::reset() {
  seq_.clear();
  after_cr_ = false;
  overlong_ = false;
}

void KeyDecoder::feed(const unsigned char* p, size_t n, std::deque<int>* keys) {
  for (size_t i = 0; i < n; ++i) {
    unsigned char b = p[i];
    if (!seq_.empty()) {
      seq_.push_back(static_cast<char>(b));
      if (seq_.size() == 2) {
        if (b != '[' && b != 'O') {
          // ESC followed by an ordinary key: both are keys.
          seq_.pop_back();
          keys->push_back(27);
          seq_.clear();
          --i;  // read b again as a key of its own
        }
        continue;
      }
      bool csi = seq_[1] == '[';
      bool final = b >= 0x40 && b <= 0x7E;
      if (csi && !final && seq_.size() > 16) {
        // Too long for any key: read on to its end and drop it whole.
        seq_.pop_back();
        overlong_ = true;
        continue;
      }
      if (overlong_) {
        seq_.clear();
        overlong_ = false;
        continue;
      }
      if (!csi || final) finish_sequence(keys);
      continue;
    }
    if (after_cr_) {
      after_cr_ = false;
      if (b == '\n' || b == 0) continue;
    }
    if (b == 27) {
      seq_.push_back(static_cast<char>(b));
      continue;
    }
    if (b == '\r') {
      keys->push_back('\r');
      after_cr_ = true;
      continue;
    }
    if (b == '\n') {
      keys->push_back('\r');
      continue;
    }
    if (b == 0) continue;
    keys->push_back(b);
  }
}

namespace {

// The key of a cursor sequence's final letter (ESC [ x or ESC O x); 0 for none.
int letter_key(char final) {
  switch (final) {
    case 'A':
      return OD_KEY_UP;
    case 'B':
      return OD_KEY_DOWN;
    case 'C':
      return OD_KEY_RIGHT;
    case 'D':
      return OD_KEY_LEFT;
    case 'H':
      return OD_KEY_HOME;
    case 'F':
      return OD_KEY_END;
    default:
      return 0;
  }
}

// The key of ESC [ <code> ~; 0 for none.
int tilde_key(const std::string& params) {
  // Key codes are small: a longer run of digits is no key (and would
  // overflow the number).
  int code = 0;
  for (char c : params) {
    if (c < '0' || c > '9') break;
    if (code > 999) return 0;
    code = code * 10 + (c - '0');
  }
  switch (code) {
    case 1:
    case 7:
      return OD_KEY_HOME;
    case 4:
    case 8:
      return OD_KEY_END;
    case 2:
      return OD_KEY_INSERT;
    case 3:
      return OD_KEY_DELETE;
    case 5:
      return OD_KEY_PGUP;
    case 6:
      return OD_KEY_PGDN;
    default:
      return 0;
  }
}

}  // namespace

void KeyDecoder::finish_sequence(std::deque<int>* keys) {
  std::string s;
  s.swap(seq_);
  char final = s.back();
  int key = letter_key(final);
  if (s[1] != 'O') {
    if (final == 'K') key = OD_KEY_END;  // some terminals send ESC[K for End
    if (final == '~') key = tilde_key(s.substr(2, s.size() - 3));
    // cursor reports and other answers are not keys
  }
  if (key) keys->push_back(key);
}

void KeyDecoder::timeout(std::deque<int>* keys) {
  if (seq_.empty()) return;
  if (overlong_) {
    reset();
    return;
  }
  if (seq_.size() == 1) {
    keys->push_back(27);
    seq_.clear();
    return;
  }
  // An unfinished sequence: give back what was typed as keys.
  std::string s;
  s.swap(seq_);
  keys->push_back(27);
  feed(reinterpret_cast<const unsigned char*>(s.data()) + 1, s.size() - 1, keys);
}

}  // namespace od

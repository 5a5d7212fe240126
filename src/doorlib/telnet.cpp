/*
 * Negotiates telnet options with one RFC 1143 state per option on each side. start() asks once for
 * each option the door wants and marks it as asked for. receive() turns each client command into
 * the reply that is due, which is often none.
 */
#include "telnet.h"

namespace od {

using namespace telnet;

namespace {
std::string command(unsigned char verb, unsigned char option) {
  return std::string{static_cast<char>(kIac), static_cast<char>(verb), static_cast<char>(option)};
}
}  // namespace

TelnetOptions::TelnetOptions() {
  // Every option starts off on both sides, so a WONT or DONT for an option that was never asked
  // for gets no reply.
  for (State& s : us_) s = State::kNo;
  for (State& s : him_) s = State::kNo;
}

bool TelnetOptions::ours(unsigned char option) { return option == kEcho || option == kSga || option == kBinary; }
bool TelnetOptions::theirs(unsigned char option) { return option == kSga || option == kBinary || option == kNaws; }

std::string TelnetOptions::start() {
  std::string out;
  for (unsigned char o : {kEcho, kSga, kBinary}) {
    us_[o] = State::kWantYes;
    out += command(kWill, o);
  }
  for (unsigned char o : {kSga, kBinary, kNaws}) {
    him_[o] = State::kWantYes;
    out += command(kDo, o);
  }
  return out;
}

std::string TelnetOptions::receive(unsigned char verb, unsigned char option) {
  // WILL and WONT are about the client's side, DO and DONT about ours.
  bool about_us = verb == kDo || verb == kDont;
  // WONT and DONT make yes false.
  bool yes = verb == kWill || verb == kDo;
  State& s = about_us ? us_[option] : him_[option];
  unsigned char agree = about_us ? kWill : kDo, refuse = about_us ? kWont : kDont;
  switch (s) {
    case State::kNo:
      if (!yes) return std::string();
      // A request for an option outside ours() or theirs() is refused, and its state stays kNo.
      if (about_us ? ours(option) : theirs(option)) {
        s = State::kYes;
        return command(agree, option);
      }
      return command(refuse, option);
    case State::kYes:
      if (yes) return std::string();  // in force already: no answer, no loop
      s = State::kNo;
      return command(refuse, option);
    case State::kWantYes:
      // The answer to our request (or the same request crossing it).
      s = yes ? State::kYes : State::kNo;
      return std::string();
    case State::kWantNo:
      s = State::kNo;
      return std::string();
  }
  return std::string();
}

}  // namespace od

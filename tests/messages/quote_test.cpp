#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "fixture.h"
#include "messages/messages.h"

namespace {

// The run's state, fresh for each test.
messages_test::MessagesRun run_state;

std::string quote(const std::string& text) {
  run_state.reset();
  messages::set_message_text(run_state.messages, text.data(), text.size());
  messages::quote_message_buffer(run_state.messages);
  return std::string(run_state.messages.buffer, messages::message_length(run_state.messages));
}

TEST(Quote, PutsAMarkInFrontOfEveryLine) {
  const struct {
    const char* text;
    const char* quoted;
  } cases[] = {
      {"one\ntwo", ">one\n>two"}, {"one\n", ">one\n>"},  // a final line feed leaves a last line of ">" alone
      {"a\r\nb", ">a\r\n>b"},                            // only line feeds split; the CR is copied
      {"a\rb", ">a\rb"},          {"\n\n", ">\n>\n>"},  {"", ">"},
  };
  for (const auto& c : cases) EXPECT_EQ(quote(c.text), c.quoted) << ::testing::PrintToString(std::string(c.text));
}

TEST(Quote, LeavesOutTheLinesThatNoLongerFit) {
  std::string text;
  for (int i = 0; i < 937; ++i) text += "abc\n";  // 3,748 characters
  std::string q = quote(text);
  std::string expected;
  for (int i = 0; i < 749; ++i) expected += ">abc\n";  // 3,745: one more line would not fit
  EXPECT_EQ(q, expected);
  EXPECT_EQ(run_state.messages.buffer[messages::kMessageBufferSize - 1], '\0');

  // A single line longer than the buffer is cut instead of lost.
  std::string line(messages::kMaxMessageText, 'w');
  q = quote(line);
  EXPECT_EQ(q, ">" + std::string(messages::kMaxMessageText - 1, 'w'));
}

}  // namespace

#include <gtest/gtest.h>

#include <cstddef>
#include <span>
#include <string>

#include "platform/posix/backends/osc52/PasteReply.h"

namespace kovdan::tests {
namespace {

using platform::posix::osc52::TPasteReply;
using TState = TPasteReply::TState;

const std::string Attributes = "\x1b[?64;1;2;6;9;15;18;21;22c";

struct TFed {
  TState State;
  std::string Text;
  bool Attributes;
};

// The bytes fed in pieces of `piece` bytes.
TFed Fed(const std::string& bytes, std::size_t piece) {
  TPasteReply reply;
  std::string text;
  for (std::size_t at = 0; at < bytes.size(); at += piece) {
    std::string part = bytes.substr(at, piece);
    reply.Feed(std::as_bytes(std::span(part.data(), part.size())), text);
  }
  return {reply.State(), text, reply.AnsweredAttributes()};
}

TEST(PasteReplyTest, WhatTheTerminalSentGivesTheStateAndTheText) {
  struct {
    const char* Name;
    std::string Bytes;
    TFed Expected;
  } const cases[] = {
      {"nothing yet", "", {TState::rsWaiting, "", false}},
      {"attributes first", Attributes, {TState::rsRefused, "", true}},
      {"keys, then attributes", "ls\r\x1b[A\x1bOP\x1b" + Attributes, {TState::rsRefused, "", true}},
      {"attributes inside", "\x1b]52;c;" + Attributes + "YWJj\a", {TState::rsEnded, "abc", true}},
      {"attributes after", "\x1b]52;c;YWJj\a" + Attributes, {TState::rsEnded, "abc", true}},
      {"ended by ST", "\x1b]52;p;YWI=\x1b\\", {TState::rsEnded, "ab", false}},
      {"ended by 8-bit ST", "\x1b]52;c;YQ==\x9c", {TState::rsEnded, "a", false}},
      {"empty selection field", "\x1b]52;;eA==\a", {TState::rsEnded, "x", false}},
      {"empty text", "\x1b]52;c;\a", {TState::rsEnded, "", false}},
      {"without its pads", "\x1b]52;c;YWI\a", {TState::rsEnded, "ab", false}},
      {"every byte value",
       "\x1b]52;c;AP8A/w==\a",
       {TState::rsEnded, std::string("\0\xff\0\xff", 4), false}},
      {"begun", "\x1b]52;c;YWJj", {TState::rsText, "abc", false}},
      {"another string first",
       "\x1b]11;rgb:0/0/0\a\x1b]52;c;YQ==\a",
       {TState::rsEnded, "a", false}},
      {"a second reply is not taken",
       "\x1b]52;c;YQ==\a\x1b]52;c;Yg==\a",
       {TState::rsEnded, "a", false}},
      {"a reply without its text", "\x1b]52;c\a" + Attributes, {TState::rsRefused, "", true}},
      {"no base64", "\x1b]52;c;YW*j\a", {TState::rsMalformed, "", false}},
      {"one digit left", "\x1b]52;c;YWJjZ\a", {TState::rsMalformed, "abc", false}},
      {"one pad short", "\x1b]52;c;YQ=\a", {TState::rsMalformed, "a", false}},
      {"digits after a pad", "\x1b]52;c;YQ==YQ==\a", {TState::rsMalformed, "a", false}},
      {"a pad too early", "\x1b]52;c;Y===\a", {TState::rsMalformed, "", false}},
      {"an escape inside", "\x1b]52;c;YW\x1bxJj\a", {TState::rsMalformed, "", false}},
  };
  for (const auto& c : cases) {
    for (std::size_t piece : {std::size_t{1}, std::size_t{3}, std::size_t{1000}}) {
      SCOPED_TRACE(std::string(c.Name) + ", pieces of " + std::to_string(piece));
      TFed fed = Fed(c.Bytes, piece);
      EXPECT_EQ(fed.State, c.Expected.State);
      EXPECT_EQ(fed.Text, c.Expected.Text);
      EXPECT_EQ(fed.Attributes, c.Expected.Attributes);
    }
  }
}

}  // namespace
}  // namespace kovdan::tests

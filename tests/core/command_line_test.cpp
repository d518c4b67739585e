// The launches that print instead of opening a window: only --help, -h or
// --version as the one argument; anything else stays a deep-link candidate.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <corvix/config/web_origin.h>
#include <corvix/shell/command_line.h>

using namespace corvix::shell;

// The match is exact: a different case, a trailing "=" or a second argument on either side turns
// an option back into an ordinary launch, and so does an empty list.
TEST(CommandLine, OnlyALoneOptionAsksForInformation) {
  const struct {
    std::vector<std::string> arguments;
    information_request asked;
  } rows[] = {
      {{}, information_request::none},
      {{"--help"}, information_request::help},
      {{"-h"}, information_request::help},
      {{"--version"}, information_request::version},
      {{"corvix://auth/callback?code=c"}, information_request::none},
      {{"--version", "corvix://billing/success"}, information_request::none},
      {{"corvix://billing/success", "--help"}, information_request::none},
      {{"--VERSION"}, information_request::none},
      {{"--version="}, information_request::none},
  };
  for (const auto& r : rows) {
    // The guard keeps the empty row from reading a first element that does not exist.
    SCOPED_TRACE(r.arguments.empty() ? "(none)" : r.arguments[0]);
    EXPECT_EQ(information_requested(r.arguments), r.asked);
  }
}

TEST(CommandLine, TextsNameTheProgramAndItsVersion) {
  const std::string program(corvix::config::product_name);
  EXPECT_EQ(information_text(information_request::version), program + " " + std::string(corvix::config::version) + "\n");
  const auto help = information_text(information_request::help);
  // Searching backwards from position 0 can match only at the start, so this is a prefix check.
  // The help must also give the default address and the environment variable.
  EXPECT_EQ(help.rfind("usage: " + program + " ", 0), 0u) << help;
  EXPECT_NE(help.find(std::string(corvix::config::default_workspace_address)), std::string::npos) << help;
  EXPECT_NE(help.find("CORVIX_DESKTOP_URL"), std::string::npos) << help;
  EXPECT_EQ(help.back(), '\n');
  // An ordinary launch yields no text, not even a line break.
  EXPECT_EQ(information_text(information_request::none), "");
}

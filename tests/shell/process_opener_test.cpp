// The POSIX URL opener process: one argument, no shell, the exit status and
// the operating system's errors as the page sees them.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/gtk/process_opener.h"

namespace {

using namespace corvix::shell;
using namespace corvix::shell::platform;
using nlohmann::json;
namespace fs = std::filesystem;

// A stand-in for the desktop's URL opener: records its argument count and
// arguments, one per line, then exits with the status in OPENER_STATUS.
class ProcessOpener : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running at the same time out of each other's directory.
    dir = fs::temp_directory_path() / ("corvix-opener-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    record = dir / "record.txt";
    // The redirection truncates the record, so it holds the last run only. The count in the first
    // line is what shows a split argument: "1" followed by the whole address means it arrived in
    // one piece. Without OPENER_STATUS the script exits with 0.
    write_script(dir / "xdg-open", "#!/bin/sh\n{ echo \"$#\"; for a in \"$@\"; do echo \"$a\"; done; } > '" +
                                       record.string() + "'\nexit \"${OPENER_STATUS:-0}\"\n");
  }
  void TearDown() override { fs::remove_all(dir); }

  static void write_script(const fs::path& path, const std::string& text) {
    // The temporary stream is closed at the end of this statement, so the script is complete
    // before it is run. Linux refuses to execute a file that is still open for writing.
    std::ofstream(path) << text;
    fs::permissions(path, fs::perms::owner_all);
  }
  std::string recorded() const {
    // If the opener never ran there is no file, and the result is an empty string.
    std::ifstream in(record);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  fs::path dir;
  fs::path record;
};

TEST_F(ProcessOpener, PassesTheAddressAsOneArgumentWithoutAShell) {
  // Characters a shell would act on reach the opener untouched.
  const std::string address = "https://example.com/$(touch${IFS}pwned)`id`;x|y&z?a=*";
  // A full path, so PATH plays no part in finding this opener.
  process_url_opener opener((dir / "xdg-open").string());
  ASSERT_TRUE(opener.open(address).has_value());
  EXPECT_EQ(recorded(), "1\n" + address + "\n");
  // A shell would have run the touch command and left this file in the working directory or beside
  // the script.
  EXPECT_FALSE(fs::exists("pwned"));
  EXPECT_FALSE(fs::exists(dir / "pwned"));
}

TEST_F(ProcessOpener, FindsTheDefaultOpenerOnPath) {
  // Copied into a string, because the pointer from getenv() may not survive the setenv() below.
  // The test directory goes first in PATH so that its xdg-open is found before an installed one.
  const std::string saved = std::getenv("PATH") ? std::getenv("PATH") : "";
  ::setenv("PATH", (dir.string() + ":" + saved).c_str(), 1);
  process_url_opener opener;
  auto outcome = open_external(json{{"url", "https://example.com/a b"}}, opener);
  ::setenv("PATH", saved.c_str(), 1);
  // PATH is restored before this check, because a failed ASSERT leaves the test at once and would
  // skip the restoring.
  ASSERT_TRUE(outcome.has_value());
  EXPECT_EQ(recorded(), "1\nhttps://example.com/a%20b\n");
}

TEST_F(ProcessOpener, AnOpenerThatFailsIsAnError) {
  process_url_opener opener((dir / "xdg-open").string());
  ::setenv("OPENER_STATUS", "3", 1);
  // The child process inherits the variable and exits with 3. The record checked below shows that
  // it did run and that the error comes from its status.
  auto outcome = opener.open("https://example.com/");
  ::unsetenv("OPENER_STATUS");
  ASSERT_FALSE(outcome.has_value());
  EXPECT_EQ(outcome.error_value().message, (dir / "xdg-open").string() + " exited with status 3");
  EXPECT_EQ(recorded(), "1\nhttps://example.com/\n");

  const fs::path killed = dir / "killed-opener";
  // $$ is the shell's own process id, so the script ends itself by SIGKILL, number 9. Such a
  // process has no exit status, and the message must name the signal instead.
  write_script(killed, "#!/bin/sh\nkill -9 $$\n");
  auto signalled = process_url_opener(killed.string()).open("https://example.com/");
  ASSERT_FALSE(signalled.has_value());
  EXPECT_EQ(signalled.error_value().message, killed.string() + " was ended by signal 9");
}

TEST_F(ProcessOpener, StartFailuresAreOsErrors) {
  process_url_opener missing((dir / "no-such-opener").string());
  auto outcome = missing.open("https://example.com/");
  ASSERT_FALSE(outcome.has_value());
  // The error is the system's own text with its number, ENOENT, which tells a failed start from an
  // opener that ran and failed.
  EXPECT_EQ(outcome.error_value().message, "No such file or directory (os error 2)");

  const fs::path not_executable = dir / "not-executable";
  std::ofstream(not_executable) << "#!/bin/sh\n";
  // Replaces the permissions with read and write for the owner. The file exists but cannot be
  // executed, which gives EACCES, error 13, in place of error 2.
  fs::permissions(not_executable, fs::perms::owner_read | fs::perms::owner_write);
  auto denied = process_url_opener(not_executable.string()).open("https://example.com/");
  ASSERT_FALSE(denied.has_value());
  EXPECT_EQ(denied.error_value().message, "Permission denied (os error 13)");
}

}  // namespace

// The single-instance facility in one process: the first start serves the
// receiver on GLib's main loop while "later launches" run on other threads
// (flock locks belong to open files, so a second open in the same process
// competes like another process would).
#include <glib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/single_instance.h"

namespace {

using namespace corvix::shell;
using platform::single_instance;
namespace fs = std::filesystem;

class SingleInstanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "corvix-si-XXXXXX").string();
    runtime_ = mkdtemp(pattern.data());
    ::setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
    identifier_ = "test.corvix.desktop." + std::to_string(::getpid());
  }
  void TearDown() override {
    ::unsetenv("XDG_RUNTIME_DIR");
    fs::remove_all(runtime_);
  }

  std::unique_ptr<single_instance> start(std::vector<std::string> arguments) {
    return single_instance::start(
        identifier_, [arguments] { return encode_handoff("/home/someone/projects", arguments); },
        [this](const handoff_message& message) { received_.push_back(message); });
  }

  // Runs `launch` on another thread while this one serves the main loop.
  template <class Launch>
  auto while_serving(Launch launch) {
    auto done = std::async(std::launch::async, launch);
    while (done.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
      g_main_context_iteration(nullptr, FALSE);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done.get();
  }

  // Writes raw bytes to the receiver and returns what it answers before closing.
  std::string raw_exchange(const std::string& bytes) {
    return while_serving([&] {
      const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      const std::string path = receiver_path();
      std::memcpy(address.sun_path, path.c_str(), path.size());
      std::string answer;
      if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        ::shutdown(fd, SHUT_WR);
        char buffer[16];
        ssize_t got = 0;
        while ((got = ::recv(fd, buffer, sizeof buffer, 0)) > 0) answer.append(buffer, static_cast<std::size_t>(got));
      }
      ::close(fd);
      return answer;
    });
  }

  [[nodiscard]] std::string receiver_path() const { return runtime_ + "/" + identifier_ + "-siw"; }

  std::string runtime_;
  std::string identifier_;
  std::vector<handoff_message> received_;
};

TEST_F(SingleInstanceTest, LaterLaunchHandsOverAndWaitsForTheCallback) {
  auto first = start({"/usr/bin/corvix"});
  ASSERT_EQ(first->current_role(), single_instance::role::first);
  struct stat info{};
  ASSERT_EQ(::stat(receiver_path().c_str(), &info), 0);
  EXPECT_TRUE(S_ISSOCK(info.st_mode));
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  const auto role = while_serving([&] { return start({"/usr/bin/corvix", "corvix://auth/callback?code=a|b"})->current_role(); });
  EXPECT_EQ(role, single_instance::role::handed_over);
  // The sender returned only after the callback ran.
  ASSERT_EQ(received_.size(), 1u);
  EXPECT_EQ(received_[0].working_directory, "/home/someone/projects");
  EXPECT_EQ(received_[0].arguments,
            (std::vector<std::string>{"/usr/bin/corvix", "corvix://auth/callback?code=a", "b"}));

  // Once the first instance is gone, the next start is the first again and
  // replaces the socket it left.
  first.reset();
  auto next = start({"/usr/bin/corvix"});
  EXPECT_EQ(next->current_role(), single_instance::role::first);
}

TEST_F(SingleInstanceTest, LockWithoutReceiverGivesAnOrdinaryInstance) {
  auto first = start({"corvix"});
  ASSERT_EQ(first->current_role(), single_instance::role::first);
  ::unlink(receiver_path().c_str());
  EXPECT_EQ(start({"corvix", "corvix://billing/success"})->current_role(), single_instance::role::ordinary);
  EXPECT_TRUE(received_.empty());
}

TEST_F(SingleInstanceTest, ReceiverAnswersEveryFrameButRunsOnlyHandoffs) {
  auto first = start({"corvix"});
  const auto frame = [](std::uint32_t tag, const std::string& data) {
    return encode_wire_frame(handoff_frame{tag, data});
  };
  // Tags next to the hand-off's are answered and ignored.
  EXPECT_EQ(raw_exchange(frame(1541, std::string("x|y") + '\0')), std::string(1, '\1'));
  EXPECT_EQ(raw_exchange(frame(1543, std::string("x|y") + '\0')), std::string(1, '\1'));
  EXPECT_TRUE(received_.empty());
  // Two frames in one write: both handled, in order.
  EXPECT_EQ(raw_exchange(frame(1542, std::string("d|p|a") + '\0') + frame(1542, std::string("d|p|b") + '\0')),
            std::string(2, '\1'));
  ASSERT_EQ(received_.size(), 2u);
  EXPECT_EQ(received_[1].arguments, (std::vector<std::string>{"p", "b"}));
  // A header announcing more than the limit: dropped unanswered; a truncated
  // frame: nothing to run.
  std::string huge(8, '\0');
  huge[0] = '\x06';
  huge[1] = '\x06';
  huge[4] = huge[5] = huge[6] = huge[7] = '\xff';
  EXPECT_EQ(raw_exchange(huge), "");
  EXPECT_EQ(raw_exchange(frame(1542, "d|p|c").substr(0, 10)), "");
  EXPECT_EQ(received_.size(), 2u);
  // And the receiver still serves.
  EXPECT_EQ(while_serving([&] { return start({"p"})->current_role(); }), single_instance::role::handed_over);
}

TEST_F(SingleInstanceTest, UsesOnlyAPrivateFolder) {
  // A runtime folder others may enter is not used: the per-user folder in
  // the temporary folder is.
  ::chmod(runtime_.c_str(), 0755);
  const auto chosen = platform::instance_directory(identifier_);
  ASSERT_TRUE(chosen.has_value());
  EXPECT_NE(*chosen, runtime_);
  struct stat info{};
  ASSERT_EQ(::lstat(chosen->c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  EXPECT_EQ(info.st_uid, ::getuid());
  fs::remove_all(*chosen);

  // A fallback that someone planted as a link, or left open, is refused, and
  // the program then runs as an ordinary instance.
  const std::string planted = *chosen;
  fs::create_directory_symlink(runtime_, planted);
  EXPECT_FALSE(platform::instance_directory(identifier_).has_value());
  EXPECT_EQ(start({"corvix"})->current_role(), single_instance::role::ordinary);
  fs::remove(planted);
  fs::create_directory(planted);
  ::chmod(planted.c_str(), 0777);
  EXPECT_FALSE(platform::instance_directory(identifier_).has_value());
  fs::remove_all(planted);
}

}  // namespace

#include <cstdlib>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include <corvix/shell/workspace_address.h>

#include "support.h"

namespace {

using corvix::shell::resolve_workspace_address;
using corvix::test::apex;
using corvix::test::at_origin;
using corvix::test::set_environment;
using corvix::test::www;

std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

TEST(WorkspaceAddress, DefaultIsTheApexPageOnTheDesktopSurface) {
  EXPECT_EQ(resolve_workspace_address(std::nullopt).href(), at_origin("/?surface=desktop"));
  EXPECT_EQ(corvix::shell::default_workspace_address().href(), at_origin("/?surface=desktop"));
}

TEST(WorkspaceAddress, OverrideRules) {
  const std::string fallback = at_origin("/?surface=desktop");
  struct row {
    std::string value;
    std::string expected;
  };
  const row rows[] = {
      // Unusable overrides: the default.
      {"", fallback},
      {"no address at all", fallback},
      {"/chat", fallback},
      {"http://" + apex("/"), fallback},
      {"wss://" + apex("/"), fallback},
      {"https://example.com/", fallback},
      {"https://127.0.0.1/", fallback},
      {"https://[::1]/", fallback},
      {"https://" + apex("./"), fallback},
      {"https://x." + apex("/"), fallback},
      {"https://" + apex("evil.example/"), fallback},
      {"https://evil.example/" + apex("/"), fallback},
      // Parsing lower-cases the scheme and the host, trims spaces and controls.
      {"HTTPS://" + upper(apex()) + "/x", "https://" + apex("/x?surface=desktop")},
      {"  https://" + apex("/x") + "\t\n", "https://" + apex("/x?surface=desktop")},
      // The www host; the surface pair is replaced, the fragment stays last.
      {"https://" + www("/chat?x=1&surface=web#top"), "https://" + www("/chat?x=1&surface=desktop#top")},
      // Every surface pair goes, whatever its value; names compare exactly.
      {"https://" + apex("/?surface=desktop&a=1&surface=x&surface&SURFACE=y"),
       "https://" + apex("/?a=1&SURFACE=y&surface=desktop")},
      {"https://" + apex("/?surf%61ce=x&b=2"), "https://" + apex("/?b=2&surface=desktop")},
      // Pieces are re-serialised: flag -> flag=, %20 -> +, empty pieces dropped.
      {"https://" + apex("/?flag&v=a%20b&&w=%2F+%7E"), "https://" + apex("/?flag=&v=a+b&w=%2F+%7E&surface=desktop")},
      // Port and credentials are kept; the default port is dropped by parsing.
      {"https://user:pw@" + apex(":9443/p"), "https://user:pw@" + apex(":9443/p?surface=desktop")},
      {"https://" + apex(":443/"), "https://" + apex("/?surface=desktop")},
      // No query, or an empty one: just the surface pair.
      {"https://" + apex(), "https://" + apex("/?surface=desktop")},
      {"https://" + apex("/?"), "https://" + apex("/?surface=desktop")},
      {"https://" + apex("/a/../b/./c"), "https://" + apex("/b/c?surface=desktop")},
      // Not valid UTF-8: treated as unset.
      {"https://" + apex("/\xff"), fallback},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.value);
    EXPECT_EQ(resolve_workspace_address(r.value).href(), r.expected);
  }
}

TEST(WorkspaceAddress, VeryLongOverrideIsKeptWhole) {
  const std::string path(200'000, 'a');
  EXPECT_EQ(resolve_workspace_address("https://" + apex("/") + path).href(),
            "https://" + apex("/") + path + "?surface=desktop");
}

TEST(WorkspaceAddress, ReadsTheEnvironment) {
  const char* name = "CORVIX_DESKTOP_URL";
  set_environment(name, std::nullopt);
  EXPECT_EQ(resolve_workspace_address().href(), at_origin("/?surface=desktop"));
  set_environment(name, "https://" + www("/chat"));
  EXPECT_EQ(resolve_workspace_address().href(), "https://" + www("/chat?surface=desktop"));
  set_environment(name, "");
  EXPECT_EQ(resolve_workspace_address().href(), at_origin("/?surface=desktop"));
  set_environment(name, std::nullopt);
}

}  // namespace

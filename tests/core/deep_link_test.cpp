/*
 * Checks how custom-scheme links become actions on the main window, stage by stage. A link is
 * first mapped to a web address or to nothing; routing then navigates, shows and focuses the
 * window, and the recording lookup notes those calls in order. Payload tests cover the JSON array
 * that carries links from the facility to its subscribers. The last tests drive the facility
 * itself, from command-line arguments through its announcement, and finally join it to routing as
 * the shell does.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <corvix/shell/deep_link.h>
#include <corvix/shell/deep_link_facility.h>

#include "support.h"

namespace {

using namespace corvix::shell;
using corvix::test::at_origin;
using corvix::test::recording_lookup;
using Calls = std::vector<std::string>;

// Both targets already have a query, so the pairs copied from a link are appended with "&" and no
// second "?" appears.
const std::string billing_target = at_origin("/?surface=desktop&billing_return=1");
const std::string sign_in_target = at_origin("/desktop/auth/callback/?surface=desktop");

TEST(DeepLinkTarget, Routes) {
  struct row {
    std::string link;
    std::optional<std::string> target;
  };
  const row rows[] = {
      // Copied keys follow the link's order; other pairs are dropped.
      {"corvix://billing/success?checkout_id=ch_1&order_id=o_9&utm_source=mail",
       billing_target + "&checkout_id=ch_1&order_id=o_9"},
      {"corvix://billing/success?payment=ok&payment=again", billing_target + "&payment=ok&payment=again"},
      {"corvix://auth/callback?return_to=%2Fchat%3Fsurface%3Ddesktop&state=x&code=4%2F0Ab",
       sign_in_target + "&return_to=%2Fchat%3Fsurface%3Ddesktop&code=4%2F0Ab"},
      {"corvix://auth/callback", sign_in_target},
      {"corvix://billing/success", billing_target},
      // The scheme is lower-cased by parsing.
      {"CORVIX://billing/success", billing_target},
      // Names are decoded before comparing, and compared case-sensitively.
      {"corvix://auth/callback?c%6Fde=1&Code=2", sign_in_target + "&code=1"},
      // Values are re-serialised: spaces become "+", "/" becomes %2F.
      {"corvix://auth/callback?return_to=/a b&code=x+y", sign_in_target + "&return_to=%2Fa+b&code=x+y"},
      {"corvix://billing/success?order_id=%E2%82%AC", billing_target + "&order_id=%E2%82%AC"},
      // Port, credentials and fragment play no part.
      {"corvix://u:p@billing:77/success?payment=1#frag", billing_target + "&payment=1"},
      // Ignored: wrong host or path (exact, case-sensitive), no host, other schemes.
      {"corvix://billing/success/", std::nullopt},
      {"corvix://Billing/success", std::nullopt},
      {"corvix://billing/Success", std::nullopt},
      {"corvix://billing", std::nullopt},
      {"corvix://auth/callback/extra", std::nullopt},
      {"corvix://payments/success", std::nullopt},
      {"corvix:billing/success", std::nullopt},
      {"corvix:///billing/success", std::nullopt},
      {"corvixx://billing/success", std::nullopt},
      {at_origin("/?surface=desktop"), std::nullopt},
      {"/usr/bin/corvix", std::nullopt},
      {"", std::nullopt},
      {"corvix://billing/success?payment=\xff", std::nullopt},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.link);
    EXPECT_EQ(deep_link_target(r.link), r.target);
  }
}

TEST(DeepLinkTarget, VeryLongLinkDoesNotBreakRouting) {
  // Half a million characters must arrive complete: the expected address holds the same string, so
  // any cut would show.
  const std::string code(500'000, 'c');
  EXPECT_EQ(deep_link_target("corvix://auth/callback?code=" + code), sign_in_target + "&code=" + code);
}

TEST(RouteDeepLink, NavigatesShowsAndFocusesTheMainWindow) {
  recording_lookup windows;
  route_deep_link("corvix://billing/success?payment=ok", windows);
  EXPECT_EQ(windows.main_window.calls, (Calls{"navigate " + billing_target + "&payment=ok", "show", "set_focus"}));
  // The window is looked up once for all three calls, and under this label.
  EXPECT_EQ(windows.labels, (Calls{"main"}));
}

// A failed navigation does not keep the window from being shown and focused, so the user still
// sees the program come forward.
TEST(RouteDeepLink, FailingWindowOperationsAreIgnoredAndEveryStepRuns) {
  recording_lookup windows;
  windows.main_window.fail = true;
  route_deep_link("corvix://auth/callback", windows);
  EXPECT_EQ(windows.main_window.calls, (Calls{"navigate " + sign_in_target, "show", "set_focus"}));
}

TEST(RouteDeepLink, IgnoredLinksAndAMissingWindowDoNothing) {
  recording_lookup windows;
  route_deep_link("corvix://billing/success/", windows);
  route_deep_link("https://example.com/", windows);
  EXPECT_TRUE(windows.main_window.calls.empty());
  // A link without a target is dropped before the window is even looked up.
  EXPECT_TRUE(windows.labels.empty());

  // Here the link does have a target but there is no window to act on; routing has to end quietly.
  windows.has_main = false;
  route_deep_link("corvix://billing/success", windows);
  EXPECT_TRUE(windows.main_window.calls.empty());
}

// The same three situations as for routing, namely working, failing and absent, but without a
// navigation.
TEST(BringMainWindowForward, ShowsThenFocuses) {
  recording_lookup windows;
  bring_main_window_forward(windows);
  EXPECT_EQ(windows.main_window.calls, (Calls{"show", "set_focus"}));

  recording_lookup failing;
  failing.main_window.fail = true;
  bring_main_window_forward(failing);
  EXPECT_EQ(failing.main_window.calls, (Calls{"show", "set_focus"}));

  recording_lookup none;
  none.has_main = false;
  bring_main_window_forward(none);
  EXPECT_TRUE(none.main_window.calls.empty());
}

// An absent value means the payload was refused; an empty list is a valid payload with no links.
// One bad element refuses the lot, so no link is taken from a payload that is partly wrong.
TEST(NewLinkPayload, OnlyArraysOfAbsoluteLinks) {
  struct row {
    std::string payload;
    std::optional<std::vector<std::string>> links;
  };
  // The row with the invalid byte uses an ordinary literal, because a raw string would keep the
  // escape as four plain characters.
  const row rows[] = {
      {R"(["corvix://billing/success"])", std::vector<std::string>{"corvix://billing/success"}},
      {R"(["corvix://auth/callback?code=1","https://example.com/"])",
       std::vector<std::string>{"corvix://auth/callback?code=1", "https://example.com/"}},
      {"[]", std::vector<std::string>{}},
      // Ignored as a whole.
      {R"(["corvix://billing/success", 5])", std::nullopt},
      {R"(["corvix://billing/success", "/relative"])", std::nullopt},
      {R"(["corvix://billing/success", null])", std::nullopt},
      {R"("corvix://billing/success")", std::nullopt},
      {R"({"links":["corvix://billing/success"]})", std::nullopt},
      {R"([["corvix://billing/success"]])", std::nullopt},
      {R"(["corvix://billing/success")", std::nullopt},
      {"", std::nullopt},
      {"[\"corvix://billing/success?x=\xff\"]", std::nullopt},
      {R"(["corvix://billing/success"] trailing)", std::nullopt},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.payload);
    EXPECT_EQ(parse_new_link_payload(r.payload), r.links);
  }
}

TEST(NewLinkPayload, RoutesEachLinkOrNone) {
  recording_lookup windows;
  // The middle link is a valid absolute address, so the payload is accepted, but it has no target
  // and is skipped. The other two each get their own three calls, six in all.
  route_new_link_payload(R"(["corvix://auth/callback","https://example.com/","corvix://billing/success"])", windows);
  EXPECT_EQ(windows.main_window.calls, (Calls{"navigate " + sign_in_target, "show", "set_focus",
                                              "navigate " + billing_target, "show", "set_focus"}));

  recording_lookup untouched;
  // The number refuses the payload before any routing, so even the good first link has no effect.
  route_new_link_payload(R"(["corvix://auth/callback", 1])", untouched);
  EXPECT_TRUE(untouched.main_window.calls.empty());
}

// The first argument is the program, so a lone link means exactly two entries. The facility looks
// at the scheme and leaves the question of a route to later code, which is why an unknown path is
// recorded.
TEST(DeepLinkFacility, ExamineRecordsOnlyALoneLinkOfItsScheme) {
  struct row {
    std::vector<std::string> arguments;
    std::vector<std::string> current;
  };
  const row rows[] = {
      {{"/usr/bin/corvix", "corvix://billing/success?payment=1"}, {"corvix://billing/success?payment=1"}},
      // The parsed text is recorded.
      {{"/usr/bin/corvix", "CORVIX://auth/callback"}, {"corvix://auth/callback"}},
      // Any link of the scheme counts, not only the routed ones.
      {{"/usr/bin/corvix", "corvix://unknown/path"}, {"corvix://unknown/path"}},
      {{"/usr/bin/corvix"}, {}},
      {{}, {}},
      {{"/usr/bin/corvix", "corvix://billing/success", "extra"}, {}},
      {{"/usr/bin/corvix", "extra", "corvix://billing/success"}, {}},
      {{"/usr/bin/corvix", "https://example.com/"}, {}},
      {{"/usr/bin/corvix", "/home/user/file.txt"}, {}},
      {{"/usr/bin/corvix", "corvix://billing/success?\xff"}, {}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(::testing::PrintToString(r.arguments));
    // A new facility for each row, so that links recorded by one row cannot make a later one pass.
    deep_link_facility facility;
    std::vector<std::string> payloads;
    facility.subscribe([&](const std::string& payload) { payloads.push_back(payload); });
    // The expected list doubles as the expected result: it is empty exactly in the rows where
    // nothing may be recorded or announced.
    EXPECT_EQ(facility.examine(r.arguments), !r.current.empty());
    EXPECT_EQ(facility.current_links(), r.current);
    if (r.current.empty()) {
      EXPECT_TRUE(payloads.empty());
    } else {
      EXPECT_EQ(payloads, (Calls{new_link_payload(r.current)}));
      // Writing and parsing the payload must agree, or subscribers would not get back the links
      // that were recorded.
      EXPECT_EQ(parse_new_link_payload(payloads.front()), r.current);
    }
  }
}

TEST(DeepLinkFacility, ReplacesCurrentLinksAndAnnouncesSynchronouslyUnderItsLock) {
  deep_link_facility facility;
  EXPECT_EQ(facility.schemes(), (Calls{"corvix"}));
  EXPECT_TRUE(facility.current_links().empty());

  // The subscriber runs inside the announcement and sees the new links; it
  // may read them (the lock is the facility's own) without a deadlock.
  Calls seen;
  facility.subscribe([&](const std::string&) {
    for (const auto& link : facility.current_links()) seen.push_back(link);
  });
  const std::vector<std::string> first{"corvix", "corvix://billing/success"};
  const std::vector<std::string> second{"corvix", "corvix://auth/callback"};
  ASSERT_TRUE(facility.examine(first));
  ASSERT_TRUE(facility.examine(second));
  // Each announcement shows only its own link. Had the second been added to the first, the
  // subscriber would have seen three entries: billing, then billing and auth.
  EXPECT_EQ(seen, (Calls{"corvix://billing/success", "corvix://auth/callback"}));
  EXPECT_EQ(facility.current_links(), (Calls{"corvix://auth/callback"}));
  // A rejected list leaves the current links as they were.
  EXPECT_FALSE(facility.examine(std::vector<std::string>{"corvix"}));
  EXPECT_EQ(facility.current_links(), (Calls{"corvix://auth/callback"}));
}

TEST(DeepLinkFacility, UnsubscribedListenersHearNothing) {
  deep_link_facility facility;
  int calls = 0;
  const auto id = facility.subscribe([&](const std::string&) { ++calls; });
  // A listener that unsubscribes itself while it runs.
  deep_link_facility::listener_id self = 0;
  // The id is known only after subscribe returns, so the listener captures the variable by
  // reference and reads it when it runs. Removing itself in the middle of an announcement must
  // neither deadlock nor disturb the other listener.
  self = facility.subscribe([&](const std::string&) { facility.unsubscribe(self); });
  const std::vector<std::string> arguments{"corvix", "corvix://billing/success"};
  ASSERT_TRUE(facility.examine(arguments));
  facility.unsubscribe(id);
  ASSERT_TRUE(facility.examine(arguments));
  // The first announcement counts one; the second comes after the removal and adds nothing.
  EXPECT_EQ(calls, 1);
}

// Runs the whole path from arguments to window calls. Announcements are synchronous, so the calls
// can be checked as soon as examine returns.
TEST(DeepLinkFacility, SubscriptionRoutesAnnouncedLinks) {
  // The shell's wiring: the setup hook's subscription routes every announced link.
  deep_link_facility facility;
  recording_lookup windows;
  facility.subscribe([&](const std::string& payload) { route_new_link_payload(payload, windows); });
  ASSERT_TRUE(facility.examine(std::vector<std::string>{"corvix", "corvix://auth/callback?code=1"}));
  EXPECT_EQ(windows.main_window.calls, (Calls{"navigate " + sign_in_target + "&code=1", "show", "set_focus"}));
}

}  // namespace

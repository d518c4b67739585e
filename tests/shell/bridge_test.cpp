// The bridge without a display: who may call, what the commands answer, how
// events reach pages, and the scripts the window runs.
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <corvix/config/web_origin.h>

#include "bridge/bridge.h"
#include "bridge/page_script.h"
#include "bridge/paths.h"
#include "fake_toolkit.h"

namespace {

using namespace corvix::shell;
using corvix::error;
using corvix::ok;
using corvix::result;
using nlohmann::json;

// Records each launch. It ends the opener at once, or, with `hold`, keeps it
// running until the test calls end_next(), as a browser in the foreground does.
class recording_opener final : public platform::external_opener {
 public:
  // The address is recorded before anything else, so failed and held launches show up in `opened`
  // too. With `hold` set, `failure` is not looked at; the outcome is then the one given to
  // end_next().
  void launch(const std::string& address, platform::opener_ended ended) override {
    opened.push_back(address);
    if (hold) {
      running.push_back(std::move(ended));
      return;
    }
    // The callback runs before launch() returns, so callers must cope with an end that comes
    // inside their own call.
    ended(failure ? result<void>(error{*failure}) : ok());
  }
  // Ends the launch that has run longest; at least one must be running. The callback is taken out
  // of the list before it is called, because it may start the next launch, which appends to the
  // same vector.
  void end_next(result<void> outcome = ok()) {
    auto ended = std::move(running.front());
    running.erase(running.begin());
    ended(std::move(outcome));
  }
  std::vector<std::string> opened;
  // The error message for launches that end at once; without a value they succeed.
  std::optional<std::string> failure;
  bool hold = false;
  std::vector<platform::opener_ended> running;
};

const std::string service = std::string(corvix::config::web_origin);
const std::string www = std::string(corvix::config::www_origin);
// The service's address with only the scheme changed. The colon is added just when a port is
// configured, so an empty port leaves a valid URL.
const std::string service_over_http = "http://" + std::string(corvix::config::apex_host) +
                                      (corvix::config::web_port.empty() ? "" : ":") +
                                      std::string(corvix::config::web_port) + "/";

// A dispatcher over a fake main window whose page is on the service.
class BridgeTest : public ::testing::Test {
 protected:
  // window_ refers to a window that toolkit_ owns, which works because toolkit_ is declared, and
  // so constructed, before it. The page starts as a committed service page: no navigation pending,
  // document 1.
  BridgeTest() : window_(toolkit_.add("main")) { window_.current_page = {service + "/?surface=desktop", false, 1}; }

  // Sends a command as the page's script would, with the right secret, and returns the answer if
  // there is one already.
  json call(const std::string& command, json args = json::object(), const std::string& label = "main") {
    const json message = {{"secret", secret_}, {"command", command}, {"args", std::move(args)}};
    return answer(message.dump(), label);
  }
  // The answer given before handle() returned, or null while it is pending.
  json answer(const std::string& message, const std::string& label = "main") {
    // Shared, because an answer that comes late calls the callback after this function has
    // returned, when a plain local would be gone. A fresh json is null, which is how a pending
    // answer shows.
    auto answered = std::make_shared<json>();
    post(message, [answered](const json& a) { *answered = a; }, label);
    return *answered;
  }
  void post(const std::string& message, std::function<void(const json&)> on_answer, const std::string& label = "main") {
    // The page state is read at the moment of the call. A label without a window gets a default
    // page state instead of a null dereference.
    const auto* window = toolkit_.find_window(label);
    const platform::page_state page = window != nullptr ? window->page() : platform::page_state{};
    dispatcher_.handle(message, label, page, [on_answer](const std::string& a) { on_answer(json::parse(a)); });
  }
  std::string message(const std::string& command, json args) const {
    return json{{"secret", secret_}, {"command", command}, {"args", std::move(args)}}.dump();
  }
  static json ok_with(json value) { return {{"ok", true}, {"value", std::move(value)}}; }
  static json failed(const std::string& text) { return {{"ok", false}, {"error", text}}; }

  // The order of these members matters. They are constructed from top to bottom and destroyed in
  // reverse, so the secret, toolkit, opener and event hub exist before the dispatcher that is
  // given them and outlive it.
  const std::string secret_ = bridge::make_secret();
  fakes::fake_toolkit toolkit_;
  fakes::fake_window& window_;
  deep_link_facility deep_links_;
  recording_opener opener_;
  bridge::serial_opener serial_{opener_};
  bridge::event_hub events_{toolkit_};
  bridge::dispatcher dispatcher_{secret_, {toolkit_, deep_links_, serial_, events_}, bridge::make_command_table()};
};

TEST_F(BridgeTest, JudgesEveryCallByTheWindowsCommittedPage) {
  // One call: the page the window shows, the command, the label it comes from and the whole answer
  // expected. Origin, pending navigation, command and window label each have a row that fails on
  // that point alone. "tray.set_icon" passes the access check and is then answered "not
  // supported", so the two refusals stay distinct.
  struct row {
    std::string what;
    platform::page_state page;
    std::string command;
    json expected;
    std::string label = "main";
  };
  const json version = ok_with("0.1.0");
  const row rows[] = {
      {"service page", {service + "/?surface=desktop", false, 1}, "app.version", version},
      {"www page", {www + "/chat?x=1#top", false, 1}, "app.version", version},
      {"service origin alone", {service, false, 1}, "app.version", version},
      {"navigation pending", {service + "/", true, 1}, "app.version", failed("Command app.version not allowed by ACL")},
      {"nothing committed yet", {"", false, 0}, "app.version", failed("Command app.version not allowed by ACL")},
      {"foreign origin", {"https://example.com/", false, 1}, "app.version",
       failed("Command app.version not allowed by ACL")},
      {"service over http", {service_over_http, false, 1},
       "app.version", failed("Command app.version not allowed by ACL")},
      {"local protocol page", {"corvix-site://app/index.html", false, 1}, "open_external",
       failed("Command open_external not allowed by ACL")},
      {"command outside the set", {service + "/", false, 1}, "window.close",
       failed("Command window.close not allowed by ACL")},
      {"unknown command", {service + "/", false, 1}, "definitely_not", failed("Command definitely_not not allowed by ACL")},
      {"granted but not provided", {service + "/", false, 1}, "tray.set_icon", failed("not supported")},
      {"another window", {service + "/", false, 1}, "app.version", failed("Command app.version not allowed by ACL"),
       "other"},
  };
  // The second window must exist for the "another window" row, so that the call has a real page
  // behind it.
  toolkit_.add("other");
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    window_.current_page = r.page;
    // Both windows get the same page. The last row is therefore refused for its label and not for
    // what the window shows.
    static_cast<fakes::fake_window*>(toolkit_.find_window("other"))->current_page = r.page;
    EXPECT_EQ(call(r.command, json::object(), r.label), r.expected);
  }
}

TEST_F(BridgeTest, RefusesMessagesWithoutThisLaunchsSecret) {
  // Near misses as well as plain ones: empty, unrelated, one character short, one character long,
  // and a well-formed secret from another draw. All get the answer a forbidden command gets, so
  // the text does not tell which check refused.
  const std::string wrong_secrets[] = {"", "guess", secret_.substr(1), secret_ + "0", bridge::make_secret()};
  for (const auto& secret : wrong_secrets) {
    SCOPED_TRACE(secret);
    const json message = {{"secret", secret}, {"command", "app.version"}, {"args", json::object()}};
    EXPECT_EQ(answer(message.dump()), failed("Command app.version not allowed by ACL"));
  }
}

TEST_F(BridgeTest, AnswersMalformedMessagesWithoutRunningAnything) {
  // Texts that are no JSON, JSON that is no object, and objects with a missing or wrongly typed
  // member. The last one has a wrong secret too, yet is answered as malformed: the shape is judged
  // before the secret.
  const std::string messages[] = {
      "", "not json", "null", "[]", "\"app.version\"", R"({"command":"app.version"})",
      R"({"secret":1,"command":"app.version"})", R"({"secret":"x","command":7})",
  };
  for (const auto& message : messages) {
    SCOPED_TRACE(message);
    EXPECT_EQ(answer(message), failed("Invalid bridge message."));
  }
  EXPECT_TRUE(opener_.opened.empty());
}

TEST_F(BridgeTest, OpenExternalAnswersNullOrTheOpenersError) {
  // A command without a result answers ok with a null value. The space in the address is encoded
  // as %20 before the opener gets it.
  EXPECT_EQ(call("open_external", {{"url", "https://example.com/a b"}}), ok_with(nullptr));
  EXPECT_EQ(opener_.opened, std::vector<std::string>{"https://example.com/a%20b"});
  opener_.failure = "No such file or directory (os error 2)";
  EXPECT_EQ(call("open_external", {{"url", "https://example.com/"}}), failed("No such file or directory (os error 2)"));
  // Without an argument object the command sees none: an argument error.
  const json message = {{"secret", secret_}, {"command", "open_external"}};
  // The message has no "args" member at all. It still counts as well formed, and the command
  // itself reports the missing key.
  EXPECT_EQ(answer(message.dump()),
            failed("invalid args `url` for command `open_external`: missing required key url"));
}

// The opener may run as long as the browser does: its answer waits for its end
// while other calls are answered at once, and later launches wait their turn.
TEST_F(BridgeTest, OpenExternalAnswersWhenTheOpenerEndsAndLaunchesOneAtATime) {
  // From here launches stay open until end_next(), so the test decides when each one finishes.
  opener_.hold = true;
  std::vector<std::string> order;
  // Each callback keeps its own copy of the name and appends to the shared list, which makes the
  // list the order in which answers arrived, not the order of the calls.
  const auto record = [&order](std::string name) {
    return [&order, name](const json& a) { order.push_back(name + " " + a.dump()); };
  };
  post(message("open_external", {{"url", "https://example.com/one"}}), record("one"));
  post(message("open_external", {{"url", "https://example.com/two"}}), record("two"));
  post(message("open_external", {{"url", "mailto:x@example.com"}}), record("refused"));
  post(message("app.version", json::object()), record("version"));
  EXPECT_EQ(opener_.opened, std::vector<std::string>{"https://example.com/one"}) << "the second waits";
  // Two of the four calls are answered so far. The mailto address is refused without waiting in
  // the queue, and app.version does not wait for the open browser. Keys appear sorted, "error"
  // before "ok", because nlohmann's json keeps objects in key order.
  EXPECT_EQ(order, (std::vector<std::string>{
                       R"(refused {"error":"Only web URLs can be opened externally.","ok":false})",
                       R"(version {"ok":true,"value":"0.1.0"})"}));

  // One end does two things: it answers the first call with the error and starts the second
  // launch. A failed opener must not block those behind it.
  opener_.end_next(error{"xdg-open exited with status 3"});
  EXPECT_EQ(order.back(), R"(one {"error":"xdg-open exited with status 3","ok":false})");
  EXPECT_EQ(opener_.opened, (std::vector<std::string>{"https://example.com/one", "https://example.com/two"}));
  opener_.end_next();
  EXPECT_EQ(order.back(), R"(two {"ok":true,"value":null})");
  // Four calls, four answers: none was lost or given twice.
  EXPECT_EQ(order.size(), 4u);
}

// Here the inner opener reports its end from inside launch(). The serial opener must be free again
// after that, or the second address would wait for an end that has already happened.
TEST(SerialOpener, MovesOnWhenAnOpenerEndsAtOnce) {
  recording_opener inner;
  inner.failure = "No such file or directory (os error 2)";
  bridge::serial_opener serial(inner);
  std::vector<std::string> answers;
  for (const char* address : {"https://a.example/", "https://b.example/"}) {
    serial.launch(address, [&answers](result<void> r) { answers.push_back(r ? "ok" : r.error_value().message); });
  }
  EXPECT_EQ(inner.opened, (std::vector<std::string>{"https://a.example/", "https://b.example/"}));
  // Two copies of the message: each launch reports its own failure.
  EXPECT_EQ(answers, (std::vector<std::string>(2, "No such file or directory (os error 2)")));
}

TEST_F(BridgeTest, EventsReachTheListenersOfTheCurrentDocumentOnly) {
  // The page chooses the handler number. The answer's value is the listener's id, the one
  // event.unlisten takes further down.
  const json listener = call("event.listen", {{"event", "deep_link.new_link"}, {"handler", 7}});
  ASSERT_TRUE(listener["ok"].get<bool>()) << listener;

  // A payload that would end a script or a line if it were not escaped.
  const json payload = {{"text", "\u2028</script>\"'"}};
  EXPECT_EQ(call("event.emit", {{"event", "deep_link.new_link"}, {"payload", payload}}), ok_with(nullptr));
  // An ASSERT, since the next line reads the first script.
  ASSERT_EQ(window_.scripts.size(), 1u);
  const std::string& script = window_.scripts[0];
  // The script names the handler that was registered, 7, before the payload.
  EXPECT_NE(script.find("__deliver(7, "), std::string::npos) << script;
  EXPECT_EQ(script.find("\u2028"), std::string::npos) << "U+2028 must be escaped";
  EXPECT_NE(script.find(R"(\u2028</script>\"')"), std::string::npos) << script;

  // Other events, other windows: nothing.
  call("event.emit", {{"event", "other"}, {"payload", 1}});
  // A target can be a plain label. The only listener belongs to "main", so an event for "other"
  // runs no script and the count stays at 1.
  call("event.emit_to", {{"target", "other"}, {"event", "deep_link.new_link"}, {"payload", 1}});
  EXPECT_EQ(window_.scripts.size(), 1u);
  // A target can also be an object with a label. This one names the listener's window, so a second
  // script runs.
  call("event.emit_to", {{"target", {{"label", "main"}}}, {"event", "deep_link.new_link"}, {"payload", 2}});
  EXPECT_EQ(window_.scripts.size(), 2u);

  // The page's document changes: its listener died with it.
  ++window_.current_page.document;
  // The listener was registered for document 1 and the window now shows document 2. Emitting runs
  // no script in the new document and drops the stale listener, which brings the count to 0.
  events_.emit("deep_link.new_link", json::array({"corvix://x"}));
  EXPECT_EQ(window_.scripts.size(), 2u);
  EXPECT_EQ(events_.listener_count(), 0u);

  const json again = call("event.listen", {{"event", "deep_link.new_link"}, {"handler", 8}});
  // Unlistening takes the id from the listen answer, not the handler number 8.
  EXPECT_EQ(call("event.unlisten", {{"event", "deep_link.new_link"}, {"id", again["value"]}}), ok_with(nullptr));
  events_.emit("deep_link.new_link", json::array());
  EXPECT_EQ(window_.scripts.size(), 2u);
}

TEST_F(BridgeTest, EventCommandsCheckTheirArguments) {
  // Each row breaks one argument and names the one the error must blame. A name that is empty,
  // contains a space or has 257 characters is refused, as is a handler that is missing, negative
  // or not whole, and an id given as a string.
  const struct {
    std::string command;
    json args;
    std::string argument;
  } rows[] = {
      {"event.listen", {{"event", "has space"}, {"handler", 1}}, "event"},
      {"event.listen", {{"event", ""}, {"handler", 1}}, "event"},
      {"event.listen", {{"event", std::string(257, 'a')}, {"handler", 1}}, "event"},
      {"event.listen", {{"event", "ok"}}, "handler"},
      {"event.listen", {{"event", "ok"}, {"handler", -1}}, "handler"},
      {"event.listen", {{"event", "ok"}, {"handler", 1.5}}, "handler"},
      {"event.emit", {{"payload", 1}}, "event"},
      {"event.emit_to", {{"event", "ok"}, {"target", 3}}, "target"},
      {"event.unlisten", {{"event", "ok"}, {"id", "1"}}, "id"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.command + " " + r.args.dump());
    const json answer = call(r.command, r.args);
    ASSERT_FALSE(answer["ok"].get<bool>());
    // Only the start of the message is fixed: the argument and the command. The reason after it
    // may be worded freely.
    EXPECT_EQ(answer["error"].get<std::string>().rfind("invalid args `" + r.argument + "` for command `" + r.command + "`", 0), 0u)
        << answer;
  }
  // None of the refused listen calls left a listener behind.
  EXPECT_EQ(events_.listener_count(), 0u);
}

TEST_F(BridgeTest, WindowAndPathCommandsAnswerFromTheToolkit) {
  window_.window.title = "corvix";
  window_.window.inner_size = {2560, 1720};
  window_.window.scale_factor = 2;
  EXPECT_EQ(call("window.title"), ok_with("corvix"));
  // The size is given in physical pixels: 2560 by 1720 as set, not halved by the scale factor of
  // 2.
  EXPECT_EQ(call("window.inner_size"), ok_with({{"width", 2560}, {"height", 1720}}));
  EXPECT_EQ(call("window.scale_factor"), ok_with(2.0));
  EXPECT_EQ(call("window.is_maximized"), ok_with(false));
  // The command flips the fake window's own state, which the next call reads back.
  EXPECT_EQ(call("window.toggle_maximize"), ok_with(nullptr));
  EXPECT_EQ(call("window.is_maximized"), ok_with(true));
  // The label argument picks the window. An unknown label is an error that names it, and does not
  // fall back to the calling window.
  EXPECT_EQ(call("window.title", {{"label", "nope"}}), failed("window not found: nope"));
  EXPECT_EQ(call("window.title", {{"label", 3}}).at("ok"), false);
  EXPECT_EQ(call("window.list"), ok_with({"main"}));
  EXPECT_EQ(call("app.toolkit_version"), ok_with("Fake 1.0"));

  // The application's data directory is the user's data directory with the application identifier
  // appended.
  EXPECT_EQ(call("path.resolve_directory", {{"directory", "app_data"}}),
            ok_with("/home/someone/.local/share/" + std::string(corvix::config::application_identifier)));
  // "desktop" is a known name for which the fake toolkit has no directory. That is a different
  // error from the unknown name in the next check, which is never treated as a path.
  EXPECT_EQ(call("path.resolve_directory", {{"directory", "desktop"}}),
            failed("the desktop directory is not available"));
  EXPECT_EQ(call("path.resolve_directory", {{"directory", "../etc"}}), failed("unknown directory: ../etc"));
  EXPECT_EQ(call("path.basename", {{"path", "/a/b.html"}, {"ext", ".html"}}), ok_with("b"));
  EXPECT_EQ(call("path.join", {{"paths", {"a", 1}}}).at("ok"), false);

  // The list looks like a command line: the program name is passed over and only the link is
  // remembered.
  deep_links_.examine(std::vector<std::string>{"corvix", "corvix://billing/success?x=1"});
  EXPECT_EQ(call("deep_link.get_current"), ok_with({"corvix://billing/success?x=1"}));
}

// Expected values are those of Node's path.posix, the rules pages know.
TEST(BridgePaths, FollowPosixPathRules) {
  namespace p = bridge::paths;
  // In "a/../../b/" the first ".." cancels "a" and the second has nothing left to cancel, so it
  // stays: "../b/", with the trailing slash kept. At the root a ".." simply disappears.
  const std::pair<std::string, std::string> normalized[] = {
      {"", "."}, {"/a//b/../c/.", "/a/c"}, {"a/../../b/", "../b/"}, {"./", "./"},
      {"//x", "/x"}, {"/..", "/"}, {"a/b/..", "a"},
  };
  for (const auto& [in, out] : normalized) EXPECT_EQ(p::normalize(in), out) << in;
  // A trailing slash is ignored, so "/a/b/" gives "/a". A path without a slash gives ".".
  const std::pair<std::string, std::string> dirnames[] = {
      {"/a/b/", "/a"}, {"/a", "/"}, {"a", "."}, {"//a", "//"}, {"", "."}, {"/", "/"},
  };
  for (const auto& [in, out] : dirnames) EXPECT_EQ(p::dirname(in), out) << in;
  // A dot that begins a name starts no extension, so ".index" has none while ".index.md" has
  // ".md". Dots in a directory do not count: "a.b/c" has none.
  const std::pair<std::string, std::string> extnames[] = {
      {"index.html", ".html"}, {".index", ""}, {".index.md", ".md"}, {"..", ""}, {"...", "."},
      {"a.", "."}, {"a/b.c/", ".c"}, {"a.b/c", ""},
  };
  for (const auto& [in, out] : extnames) EXPECT_EQ(p::extname(in), out) << in;
  EXPECT_EQ(p::basename("/a/b.html"), "b.html");
  EXPECT_EQ(p::basename("/a/b/"), "b");
  EXPECT_EQ(p::basename("/"), "");
  EXPECT_EQ(p::basename("/a/b.html", ".html"), "b");
  // The suffix is taken off once, not repeatedly.
  EXPECT_EQ(p::basename("aaa", "a"), "aa");
  EXPECT_EQ(p::basename(".html", ".html"), "");
  // The trailing slash goes first, so the suffix still matches.
  EXPECT_EQ(p::basename("/a/b.html/", ".html"), "b");
  EXPECT_EQ(p::basename("b.html", "x.html"), "b.html");
  // Empty parts are skipped and the rest is joined and normalized: "a/../b/c.txt" becomes
  // "b/c.txt".
  EXPECT_EQ(p::join(std::vector<std::string>{"a", "", "../b", "c.txt"}), "b/c.txt");
  EXPECT_EQ(p::join(std::vector<std::string>{"", ""}), ".");
  EXPECT_EQ(p::join(std::vector<std::string>{"/", "..", "x"}), "/x");
  // The last absolute part wins: "/b" makes both "a" and the working directory irrelevant, "c/.."
  // cancels itself, and "d" is appended.
  EXPECT_EQ(p::resolve(std::vector<std::string>{"a", "/b", "c/..", "d"}, "/cwd"), "/b/d");
  EXPECT_EQ(p::resolve(std::vector<std::string>{"x/y"}, "/cwd"), "/cwd/x/y");
  EXPECT_EQ(p::resolve(std::vector<std::string>{""}, "/cwd"), "/cwd");
  EXPECT_TRUE(p::is_absolute("/a"));
  EXPECT_FALSE(p::is_absolute("a/"));
}

TEST(PageScripts, MarkerIsTheExactTextPagesRelyOn) {
  // The length counts every newline and indent: 1 for the opening newline, then lines of 93, 56
  // and 58 make 208.
  EXPECT_EQ(bridge::desktop_marker.size(), 208u);
  EXPECT_EQ(bridge::desktop_marker,
            "\n  Object.defineProperty(window, \"__CORVIX_DESKTOP__\", { value: true, configurable: false });\n"
            "  document.documentElement.dataset.surface = \"desktop\";\n"
            "  document.documentElement.dataset.desktopApp = \"corvix\";\n");
}

TEST(PageScripts, BridgeScriptCarriesThisLaunchsSecretOnly) {
  const std::string secret = bridge::make_secret();
  // The secret is 64 lowercase hex digits, so it can stand inside a quoted script string without
  // escaping.
  EXPECT_TRUE(std::regex_match(secret, std::regex("[0-9a-f]{64}")));
  EXPECT_NE(secret, bridge::make_secret());
  const std::string script = bridge::bridge_script(secret, platform::bridge_transport_script(bridge::channel_name));
  EXPECT_NE(script.find("const secret = \"" + secret + "\";"), std::string::npos);
  // This holds for the transport script too, since its text is part of the result: neither may
  // contain an @ of its own.
  EXPECT_EQ(script.find('@'), std::string::npos) << "a placeholder was left";
  EXPECT_NE(script.find("messageHandlers"), std::string::npos);
  EXPECT_NE(script.find("\"__CORVIX_BRIDGE__\""), std::string::npos);
}

}  // namespace

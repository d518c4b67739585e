// The commands the bridge runs, by area. Names are those of the permission
// set; a granted name missing here answers "not supported".
#include <filesystem>
#include <system_error>

#include <corvix/shell/identity.h>

#include "bridge/bridge.h"
#include "bridge/paths.h"

namespace corvix::shell::bridge {
namespace {

using nlohmann::json;

// Each inner pair starts with a string, so the braces build a JSON object, not an array.
json to_json(const platform::physical_position& p) { return {{"x", p.x}, {"y", p.y}}; }
json to_json(const platform::physical_size& s) { return {{"width", s.width}, {"height", s.height}}; }
// An absent monitor becomes null, so a page can tell "no monitor" from a failed command, which
// answers with an error.
json to_json(const std::optional<platform::monitor>& m) {
  if (!m) return json(nullptr);
  return {{"name", m->name}, {"position", to_json(m->position)}, {"size", to_json(m->size)},
          {"scaleFactor", m->scale_factor}};
}

template <class T>
json optional_json(const std::optional<T>& value) {
  return value ? json(*value) : json(nullptr);
}

// Accepts the array as a whole or not at all: one element of another type fails the call. An empty
// array passes and gives an empty vector. A null value is reported as the wrong type, not as a
// missing key, unlike in optional_string.
result<std::vector<std::string>> required_strings(const json& args, std::string_view command, std::string_view name) {
  if (!args.is_object()) return error{argument_error(command, name, "the arguments are not an object")};
  auto value = args.find(name);
  if (value == args.end()) return error{argument_error(command, name, "missing required key " + std::string(name))};
  if (!value->is_array()) return error{argument_error(command, name, "expected an array of strings")};
  std::vector<std::string> strings;
  for (const auto& element : *value) {
    if (!element.is_string()) return error{argument_error(command, name, "expected an array of strings")};
    strings.push_back(element.get<std::string>());
  }
  return strings;
}

// Takes whole numbers and fractions alike, so both 10 and 10.5 arrive as doubles.
result<double> required_number(const json& args, std::string_view command, std::string_view name) {
  if (!args.is_object()) return error{argument_error(command, name, "the arguments are not an object")};
  auto value = args.find(name);
  if (value == args.end()) return error{argument_error(command, name, "missing required key " + std::string(name))};
  if (!value->is_number()) return error{argument_error(command, name, "expected a number")};
  return value->get<double>();
}

// Handler ids and listener ids are positive integers that fit a double, as
// the page's numbers do.
result<std::uint64_t> required_id(const json& args, std::string_view command, std::string_view name) {
  if (!args.is_object()) return error{argument_error(command, name, "the arguments are not an object")};
  auto value = args.find(name);
  if (value == args.end()) return error{argument_error(command, name, "missing required key " + std::string(name))};
  // The type test comes first so that a negative number is never converted to a huge unsigned one.
  // The parser stores 7 as unsigned, but -7 as signed and 7.0 as floating point, so the last two
  // are refused. The upper bound, 9007199254740992, is itself accepted; above it a double can no
  // longer hold every integer.
  if (!value->is_number_unsigned() || value->get<std::uint64_t>() == 0 ||
      value->get<std::uint64_t>() > (std::uint64_t{1} << 53)) {
    return error{argument_error(command, name, "expected a positive integer")};
  }
  return value->get<std::uint64_t>();
}

// Success also proves that args is an object, since required_string refuses anything else. The
// event handlers rely on this: they call args.value() afterwards, which throws on a value that is
// not an object, so this check must stay ahead of it.
result<std::string> event_name(const json& args, std::string_view command) {
  auto name = required_string(args, command, "event");
  if (!name) return name;
  if (!is_valid_event_name(name.value())) {
    return error{argument_error(command, "event",
                                "event names hold only letters, digits and \"-/:_.\" (1 to 256 characters)")};
  }
  return name;
}

// The window a window or web view command is about: the `label` argument,
// or the caller's own window.
result<platform::app_window*> target_window(const json& args, std::string_view command, command_context& context) {
  auto label = optional_string(args, command, "label");
  if (!label) return label.error_value();
  // A missing or null label selects the caller's window, but an empty string is looked up as a
  // label of its own. The view points into the local label or the context, so it must not outlive
  // this call.
  const std::string_view wanted = label.value() ? std::string_view(*label.value()) : context.window_label;
  if (auto* window = context.toolkit.find_window(wanted)) return window;
  return error{"window not found: " + std::string(wanted)};
}

// A command answering one field of the window's state.
template <class Field>
command_handler window_query(std::string command, Field field) {
  // The closure owns the command name because it lives in the table long after this function
  // returns; the name is used only in argument errors. The state is fetched on each call, so an
  // answer reflects the window at that moment and not when the table was built.
  return [command = std::move(command), field](const json& args, command_context& context) -> result<json> {
    auto window = target_window(args, command, context);
    if (!window) return window.error_value();
    return field(window.value()->state());
  };
}

// "deb" when the program runs from the system's program folder, where the
// package installs it; null for a build tree or any other copy.
json bundle_type() {
  std::error_code failed;
  // The error_code overload reports a failed read without throwing, and a failure then counts as
  // "not installed". The comparison is with the exact parent folder: a program in /usr/bin
  // matches, one in /usr/local/bin does not.
  const auto program = std::filesystem::read_symlink("/proc/self/exe", failed);
  if (!failed && program.parent_path() == "/usr/bin") return "deb";
  return json(nullptr);
}

// These handlers ignore their arguments, so a page may send anything as args without getting an
// argument error.
void add_app_commands(command_table& table) {
  table["app.version"] = [](const json&, command_context&) -> result<json> { return json(product_version); };
  table["app.identifier"] = [](const json&, command_context&) -> result<json> {
    return json(application_identifier);
  };
  table["app.toolkit_version"] = [](const json&, command_context& context) -> result<json> {
    return json(context.toolkit.version());
  };
  table["app.bundle_type"] = [](const json&, command_context&) -> result<json> { return bundle_type(); };
  table["app.supports_multiple_windows"] = [](const json&, command_context&) -> result<json> { return json(false); };
}

void add_event_commands(command_table& table) {
  table["event.listen"] = [](const json& args, command_context& context) -> result<json> {
    auto event = event_name(args, "event.listen");
    if (!event) return event.error_value();
    auto handler = required_id(args, "event.listen", "handler");
    if (!handler) return handler.error_value();
    // The listener is registered under the calling window and its current document, both taken
    // from the context and not from the arguments, so a page cannot register one for another
    // window. The value returned to the page is what it later sends as "id" to event.unlisten.
    return json(context.events.listen(context.window_label, context.page.document, event.value(), handler.value()));
  };
  table["event.unlisten"] = [](const json& args, command_context& context) -> result<json> {
    auto event = event_name(args, "event.unlisten");
    if (!event) return event.error_value();
    auto id = required_id(args, "event.unlisten", "id");
    if (!id) return id.error_value();
    // The caller's own window label goes along with the id, and the page gets null whatever the
    // hub found.
    context.events.unlisten(context.window_label, event.value(), id.value());
    return json(nullptr);
  };
  table["event.emit"] = [](const json& args, command_context& context) -> result<json> {
    auto event = event_name(args, "event.emit");
    if (!event) return event.error_value();
    // A missing payload is sent as null. No target is passed here, in contrast to event.emit_to.
    context.events.emit(event.value(), args.value("payload", json(nullptr)));
    return json(nullptr);
  };
  table["event.emit_to"] = [](const json& args, command_context& context) -> result<json> {
    auto event = event_name(args, "event.emit_to");
    if (!event) return event.error_value();
    // The target is a window label, or an object naming one.
    std::optional<std::string> target;
    // Both "main" and {"label": "main"} give the target main. Any other shape, such as a number or
    // an object whose label is not a string, leaves the target unset.
    if (auto found = args.find("target"); found != args.end()) {
      if (found->is_string()) {
        target = found->get<std::string>();
      } else if (found->is_object() && found->contains("label") && (*found)["label"].is_string()) {
        target = (*found)["label"].get<std::string>();
      }
    }
    // Stops here when no target was understood, so that a malformed target does not turn into an
    // emit without one.
    if (!target) return error{argument_error("event.emit_to", "target", "expected a window label")};
    context.events.emit(event.value(), args.value("payload", json(nullptr)), *target);
    return json(nullptr);
  };
}

// Most entries are one-field queries built by window_query. The name is written twice in each,
// once as the table key and once for error texts, and the two must be kept the same. The entries
// written out in full need the toolkit, extra arguments or a window call other than state().
void add_window_commands(command_table& table) {
  using state = platform::window_state;
  table["window.list"] = [](const json&, command_context& context) -> result<json> {
    return json(context.toolkit.window_labels());
  };
  table["window.inner_position"] = window_query("window.inner_position", [](const state& s) { return to_json(s.inner_position); });
  table["window.outer_position"] = window_query("window.outer_position", [](const state& s) { return to_json(s.outer_position); });
  table["window.inner_size"] = window_query("window.inner_size", [](const state& s) { return to_json(s.inner_size); });
  table["window.outer_size"] = window_query("window.outer_size", [](const state& s) { return to_json(s.outer_size); });
  table["window.scale_factor"] = window_query("window.scale_factor", [](const state& s) { return json(s.scale_factor); });
  table["window.title"] = window_query("window.title", [](const state& s) { return json(s.title); });
  // The theme is optional in the window state, so it goes through optional_json and may be null.
  table["window.theme"] = window_query("window.theme", [](const state& s) { return optional_json(s.theme); });
  table["window.is_visible"] = window_query("window.is_visible", [](const state& s) { return json(s.visible); });
  table["window.is_focused"] = window_query("window.is_focused", [](const state& s) { return json(s.focused); });
  table["window.is_enabled"] = window_query("window.is_enabled", [](const state& s) { return json(s.enabled); });
  table["window.is_maximized"] = window_query("window.is_maximized", [](const state& s) { return json(s.maximized); });
  table["window.is_minimized"] = window_query("window.is_minimized", [](const state& s) { return json(s.minimized); });
  table["window.is_fullscreen"] = window_query("window.is_fullscreen", [](const state& s) { return json(s.fullscreen); });
  table["window.is_decorated"] = window_query("window.is_decorated", [](const state& s) { return json(s.decorated); });
  table["window.is_resizable"] = window_query("window.is_resizable", [](const state& s) { return json(s.resizable); });
  table["window.is_maximizable"] = window_query("window.is_maximizable", [](const state& s) { return json(s.maximizable); });
  table["window.is_minimizable"] = window_query("window.is_minimizable", [](const state& s) { return json(s.minimizable); });
  table["window.is_closable"] = window_query("window.is_closable", [](const state& s) { return json(s.closable); });
  table["window.is_always_on_top"] = window_query("window.is_always_on_top", [](const state& s) { return json(s.always_on_top); });

  table["window.current_monitor"] = [](const json& args, command_context& context) -> result<json> {
    auto window = target_window(args, "window.current_monitor", context);
    if (!window) return window.error_value();
    return to_json(window.value()->current_monitor());
  };
  table["window.primary_monitor"] = [](const json&, command_context& context) -> result<json> {
    return to_json(context.toolkit.primary_monitor());
  };
  table["window.available_monitors"] = [](const json&, command_context& context) -> result<json> {
    // Starts as an explicit array so that a system reporting no monitors answers [] and not null,
    // which is what a default json value would give.
    json monitors = json::array();
    // Wrapping each monitor in an optional lets the list reuse the overload that also serves the
    // single-monitor commands, so all of them have the same shape.
    for (const auto& m : context.toolkit.monitors()) monitors.push_back(to_json(std::optional(m)));
    return monitors;
  };
  table["window.monitor_from_point"] = [](const json& args, command_context& context) -> result<json> {
    // The coordinates are read one at a time, so when both are bad only the error for x is
    // reported. A point for which the toolkit gives no monitor answers null.
    auto x = required_number(args, "window.monitor_from_point", "x");
    if (!x) return x.error_value();
    auto y = required_number(args, "window.monitor_from_point", "y");
    if (!y) return y.error_value();
    return to_json(context.toolkit.monitor_from_point(x.value(), y.value()));
  };
  table["window.cursor_position"] = [](const json&, command_context& context) -> result<json> {
    auto position = context.toolkit.cursor_position();
    // An unknown position is an error here, unlike an absent monitor, which answers null.
    if (!position) return error{"the cursor position is not available"};
    return to_json(*position);
  };
  table["window.toggle_maximize"] = [](const json& args, command_context& context) -> result<json> {
    auto window = target_window(args, "window.toggle_maximize", context);
    if (!window) return window.error_value();
    // Changes the window instead of reading it, so a failure of the toolkit is passed to the page,
    // and success carries no value beyond null.
    if (auto toggled = window.value()->toggle_maximize(); !toggled) return toggled.error_value();
    return json(nullptr);
  };
}

void add_web_view_commands(command_table& table) {
  table["webview.list"] = [](const json&, command_context& context) -> result<json> {
    // An explicit array, so that having no windows answers [] and not null.
    json views = json::array();
    // One web view per window, under the window's label.
    for (const auto& label : context.toolkit.window_labels()) views.push_back({{"label", label}, {"windowLabel", label}});
    return views;
  };
  // Position and size come from the window's web view calls, so the same label rules apply as for
  // window commands: without a label the caller's own view is measured.
  table["webview.position"] = [](const json& args, command_context& context) -> result<json> {
    auto window = target_window(args, "webview.position", context);
    if (!window) return window.error_value();
    return to_json(window.value()->web_view_position());
  };
  table["webview.size"] = [](const json& args, command_context& context) -> result<json> {
    auto window = target_window(args, "webview.size", context);
    if (!window) return window.error_value();
    return to_json(window.value()->web_view_size());
  };
}

// One row of the directory table. The path is put together in a fixed order: the base folder, then
// the application identifier if per_app is set, then the fixed subfolder.
struct directory_name {
  std::string_view name;
  platform::user_directory base;
  bool per_app;  // the application identifier is appended
  // Subfolder appended last, or empty for none. It must be relative, because appending an absolute
  // path would replace everything before it.
  std::string_view below;
};

// The base directories pages may ask for. The "app_" ones are the
// application's own folders inside the user's data, configuration and cache
// folders, named by the application identifier.
constexpr directory_name directory_names[] = {
    {"home", platform::user_directory::home, false, ""},
    {"data", platform::user_directory::data, false, ""},
    {"local_data", platform::user_directory::data, false, ""},
    {"config", platform::user_directory::config, false, ""},
    {"cache", platform::user_directory::cache, false, ""},
    {"runtime", platform::user_directory::runtime, false, ""},
    {"temp", platform::user_directory::temp, false, ""},
    {"desktop", platform::user_directory::desktop, false, ""},
    {"document", platform::user_directory::document, false, ""},
    {"download", platform::user_directory::download, false, ""},
    {"audio", platform::user_directory::audio, false, ""},
    {"picture", platform::user_directory::picture, false, ""},
    {"video", platform::user_directory::video, false, ""},
    {"public", platform::user_directory::public_share, false, ""},
    {"template", platform::user_directory::templates, false, ""},
    {"app_data", platform::user_directory::data, true, ""},
    {"app_local_data", platform::user_directory::data, true, ""},
    {"app_config", platform::user_directory::config, true, ""},
    {"app_cache", platform::user_directory::cache, true, ""},
    {"app_log", platform::user_directory::state, true, "logs"},
};

// Maps a directory name from the page to a path string. Names are matched exactly, including case,
// and pages can reach only "resource" and the names in the table. The path is only computed:
// nothing here creates the folder or checks that it exists.
result<json> resolve_directory(const json& args, command_context& context) {
  constexpr std::string_view command = "path.resolve_directory";
  auto name = required_string(args, command, "directory");
  if (!name) return name.error_value();
  // Handled ahead of the table because it depends on where the program file lies, not on one of
  // the toolkit's user directories.
  if (name.value() == "resource") {
    // The program's own folder: resources installed beside it.
    std::error_code failed;
    const auto program = std::filesystem::read_symlink("/proc/self/exe", failed);
    if (failed) return error{"the resource directory is not available"};
    return json(program.parent_path().string());
  }
  for (const auto& entry : directory_names) {
    if (entry.name != name.value()) continue;
    // The toolkit may have no such folder for this user; the error then names the directory the
    // page asked for, which differs from the unknown-name error at the end.
    auto base = context.toolkit.directory(entry.base);
    if (!base) return error{"the " + name.value() + " directory is not available"};
    std::filesystem::path path(*base);
    // For "app_log" with a state folder of /s, this step adds the identifier and the next adds
    // "logs", giving /s/identifier/logs. For "home" both steps are skipped and the base is
    // returned as it is.
    if (entry.per_app) path /= std::string(application_identifier);
    if (!entry.below.empty()) path /= std::string(entry.below);
    return json(path.string());
  }
  return error{"unknown directory: " + name.value()};
}

// Wraps a function of one path as a command. The operation may return anything that converts to
// JSON, which is how path.is_absolute can answer a boolean while the others answer text. An empty
// path is passed on to the operation, since required_string refuses only a missing one.
template <class Operation>
command_handler path_operation(std::string command, Operation operation) {
  return [command = std::move(command), operation](const json& args, command_context&) -> result<json> {
    auto path = required_string(args, command, "path");
    if (!path) return path.error_value();
    return json(operation(path.value()));
  };
}

void add_path_commands(command_table& table) {
  table["path.resolve_directory"] = resolve_directory;
  table["path.resolve"] = [](const json& args, command_context&) -> result<json> {
    auto parts = required_strings(args, "path.resolve", "paths");
    if (!parts) return parts.error_value();
    std::error_code failed;
    // Read on each call, because the working directory belongs to the process and can change. If
    // it cannot be read, for example because the folder was deleted, the root is used in its place
    // and the command still answers.
    const auto working_directory = std::filesystem::current_path(failed);
    return json(paths::resolve(parts.value(), failed ? std::string("/") : working_directory.string()));
  };
  table["path.join"] = [](const json& args, command_context&) -> result<json> {
    auto parts = required_strings(args, "path.join", "paths");
    if (!parts) return parts.error_value();
    return json(paths::join(parts.value()));
  };
  table["path.normalize"] = path_operation("path.normalize", [](const std::string& p) { return paths::normalize(p); });
  table["path.dirname"] = path_operation("path.dirname", [](const std::string& p) { return paths::dirname(p); });
  table["path.extname"] = path_operation("path.extname", [](const std::string& p) { return paths::extname(p); });
  table["path.is_absolute"] = path_operation("path.is_absolute", [](const std::string& p) { return paths::is_absolute(p); });
  table["path.basename"] = [](const json& args, command_context&) -> result<json> {
    auto path = required_string(args, "path.basename", "path");
    if (!path) return path.error_value();
    // The second argument is why this command does not use path_operation. When "ext" is missing
    // or null, an empty optional is passed on; a value of another type is an error.
    auto suffix = optional_string(args, "path.basename", "ext");
    if (!suffix) return suffix.error_value();
    return json(paths::basename(path.value(), suffix.value()));
  };
}

}  // namespace

// Builds the whole table by assignment, so a name registered twice would silently keep the later
// handler. The keys must match the names in the permission set exactly, or a granted command is
// not found.
command_table make_command_table() {
  command_table table;
  // The answer waits for the opener to end, without holding up the window.
  table[std::string(open_external_command)] =
      deferred_command_handler([](const json& args, command_context& context, command_answer answer) {
        // An address that is refused is answered at once and the opener is never started, so each
        // path through this handler leads to one answer.
        auto address = open_external_address(args);
        if (!address) {
          answer(address.error_value());
          return;
        }
        // The answer is moved into the callback because args and context are gone by the time the
        // opener ends. The callback therefore uses nothing else from this handler.
        context.opener.launch(address.value(), [answer = std::move(answer)](result<void> opened) {
          if (!opened) {
            answer(opened.error_value());
          } else {
            answer(json(nullptr));
          }
        });
      });
  add_app_commands(table);
  add_event_commands(table);
  add_window_commands(table);
  add_web_view_commands(table);
  add_path_commands(table);
  // Reads the links afresh on each call, so the answer is what the facility holds when the page
  // asks.
  table["deep_link.get_current"] = [](const json&, command_context& context) -> result<json> {
    return json(context.deep_links.current_links());
  };
  return table;
}

}  // namespace corvix::shell::bridge

// The URL opener on GLib's main loop: the opener process is started with
// posix_spawnp (gtk/process_opener) and its end is awaited with a child watch,
// so the main thread keeps running the window while the opener lives.
#include <set>

#include <glib.h>

#include "platform/gtk/process_opener.h"
#include "platform/platform.h"

namespace corvix::shell::platform {
namespace gtk {
namespace {

class child_watch_opener;

// One opener process being waited for.
struct watch {
  child_watch_opener* owner;
  opener_ended ended;
  guint source = 0;
};

class child_watch_opener final : public external_opener {
 public:
  explicit child_watch_opener(std::string program) : program_(std::move(program)) {}

  // A watch still pending is removed with its callback: nothing may run
  // against a destroyed opener. GLib still reaps the child.
  ~child_watch_opener() override {
    const auto pending = watches_;
    for (watch* w : pending) g_source_remove(w->source);
  }

  void launch(const std::string& address, opener_ended ended) override {
    auto child = start_opener_process(program_, address);
    if (!child) {
      ended(child.error_value());
      return;
    }
    auto* w = new watch{this, std::move(ended)};
    watches_.insert(w);
    w->source = g_child_watch_add_full(G_PRIORITY_DEFAULT, static_cast<GPid>(child.value()), on_child_ended, w,
                                       on_watch_removed);
  }

 private:
  static void on_child_ended(GPid pid, gint wait_status, gpointer data) {
    auto* w = static_cast<watch*>(data);
    g_spawn_close_pid(pid);
    // Taken out first: the callback may start the next opener.
    opener_ended ended = std::move(w->ended);
    w->ended = nullptr;
    ended(opener_outcome(w->owner->program_, wait_status));
  }

  static void on_watch_removed(gpointer data) {
    auto* w = static_cast<watch*>(data);
    w->owner->watches_.erase(w);
    delete w;
  }

  std::string program_;
  std::set<watch*> watches_;
};

}  // namespace
}  // namespace gtk

std::unique_ptr<external_opener> make_external_opener() {
  return std::make_unique<gtk::child_watch_opener>(std::string(process_url_opener::default_program));
}

}  // namespace corvix::shell::platform

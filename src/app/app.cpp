#include "app/app.h"

#include <pthread.h>

#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>

#include <corvix/config/web_origin.h>
#include <corvix/shell/window.h>

#include "bridge/page_script.h"
#include "platform/process.h"
#include "platform/test_events.h"

namespace corvix::shell {
namespace {

// Contract with the context build: its configuration and permission tables need a deep stack.
constexpr std::size_t context_stack_size = std::size_t{8} << 20;
// Contract with launchers and scripts (docs/shell.md): 101, not 1, means the context failed.
constexpr int context_failed_status = 101;
constexpr int fatal_status = 1;

constexpr platform::logical_size main_window_size{1280, 860};
constexpr platform::logical_size main_window_min_size{980, 680};

struct context_job {
  const std::function<app_context()>* build = nullptr;
  std::optional<app_context> built;
  std::string failure;
};

void* run_context_job(void* data) {
  auto* job = static_cast<context_job*>(data);
  try {
    job->built = (*job->build)();
  } catch (const std::exception& failure) {
    job->failure = failure.what();
  } catch (...) {
    job->failure = "unknown error";
  }
  return nullptr;
}

}  // namespace

app_context build_context_on_thread(const std::function<app_context()>& build) {
  context_job job{&build, std::nullopt, {}};
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  int status = pthread_attr_setstacksize(&attributes, context_stack_size);
  pthread_t thread{};
  if (status == 0) status = pthread_create(&thread, &attributes, run_context_job, &job);
  pthread_attr_destroy(&attributes);
  if (status != 0) {
    // Fixed text, a contract with scripts that read start-up failures: do not reword.
    std::cerr << "unable to create thread with 8MiB stack: " << std::strerror(status) << '\n';
    std::exit(fatal_status);
  }
  pthread_join(thread, nullptr);
  if (!job.built) {
    // Fixed text, as above.
    std::cerr << "failed to create the generated context: " << job.failure << '\n';
    std::exit(context_failed_status);
  }
  return std::move(*job.built);
}

app_builder& app_builder::single_instance(handoff_callback callback) {
  handoff_ = std::move(callback);
  return *this;
}

app_builder& app_builder::deep_links(std::vector<std::string> schemes) {
  schemes_ = std::move(schemes);
  return *this;
}

app_builder& app_builder::commands(bridge::command_table table) {
  commands_ = std::move(table);
  return *this;
}

app_builder& app_builder::setup(setup_hook hook) {
  setup_ = std::move(hook);
  return *this;
}

int app_builder::run(app_context context, std::vector<std::string> arguments) {
  app application(std::move(context), schemes_, std::move(commands_));
  application.arguments_ = std::move(arguments);

  // 1. The single-instance facility: a later launch hands over and ends here,
  //    before anything else starts and before any window exists.
  if (handoff_) {
    const auto make_frame = [&] { return encode_handoff(platform::working_directory(), application.arguments_); };
    application.instance_ = platform::single_instance::start(
        application.context_.identifier, make_frame, [&application, callback = *handoff_](const handoff_message& m) {
          platform::report_test_event("handoff", {{"arguments", m.arguments}});
          callback(application, m);
        });
    if (application.instance_->current_role() == platform::single_instance::role::handed_over) return 0;
  }

  // 2. The deep-link facility examines this process's own command line.
  application.deep_links_.examine(application.arguments_);

  // The toolkit, then what the web views need before the first window.
  if (auto started = application.toolkit_->start(); !started) {
    std::cerr << "error while running corvix: " << started.error_value().message << '\n';
    return application.toolkit_->start_failure_status();
  }
  const auto table = application.context_.site;
  application.toolkit_->register_scheme(std::string(local_scheme), [table](std::string_view path)
                                                                         -> std::optional<platform::scheme_response> {
    auto found = site::lookup_asset(table, path, [](std::string_view note) { platform::debug_note(note); });
    if (!found) return std::nullopt;
    return platform::scheme_response{std::move(found->content_type), std::move(found->body), std::move(found->key)};
  });
#if defined(CORVIX_DEV_TRUST)
  // Development builds (an origin on a loopback host) may trust the local
  // service's self-signed certificate, for that host only.
  if (const char* pem = std::getenv("CORVIX_DEV_TRUST_CERT"); pem != nullptr && *pem != '\0') {
    if (auto trusted = application.toolkit_->trust_certificate_for_host(pem, std::string(config::apex_host)); !trusted) {
      std::cerr << "corvix: CORVIX_DEV_TRUST_CERT not used: " << trusted.error_value().message << '\n';
    }
  }
#endif

  // 3. The event loop; the setup hook runs as soon as it is ready.
  int status = 0;
  application.toolkit_->run([&] {
    if (!setup_) return;
    if (auto done = setup_(application); !done) {
      std::cerr << "Failed to setup app: " << done.error_value().message << '\n';
      status = fatal_status;
      application.toolkit_->quit();
    }
  });
  return status;
}

app::app(app_context context, std::vector<std::string> schemes, bridge::command_table commands)
    : context_(std::move(context)),
      deep_links_(std::move(schemes)),
      toolkit_(platform::make_toolkit({std::string(main_window_label), context_.identifier, context_.product_name})),
      events_(std::make_unique<bridge::event_hub>(*toolkit_)),
      process_opener_(platform::make_external_opener()),
      opener_(*process_opener_),
      secret_(bridge::make_secret()),
      dispatcher_(std::make_unique<bridge::dispatcher>(
          secret_, bridge::services{*toolkit_, deep_links_, opener_, *events_}, std::move(commands))) {}

// The single-instance facility goes first: it unlinks its socket while the
// lock is still held.
app::~app() { instance_.reset(); }

result<platform::app_window*> app::create_main_window(const std::string& address) {
  platform::window_options options;
  options.label = std::string(main_window_label);
  options.title = context_.product_name;
  options.inner_size = main_window_size;
  options.min_inner_size = main_window_min_size;
  options.centred = true;
  options.address = address;
  options.document_start_scripts = {
      std::string(bridge::desktop_marker),
      bridge::bridge_script(secret_, platform::bridge_transport_script(bridge::channel_name))};
  options.bridge_channel = std::string(bridge::channel_name);
  options.bridge = [this](const std::string& message, const platform::bridge_reply& reply) {
    auto* window = toolkit_->find_window(main_window_label);
    const platform::page_state page = window != nullptr ? window->page() : platform::page_state{};
    dispatcher_->handle(message, main_window_label, page, reply);
  };
  options.load_failed = [this](const std::string& address, load_failure why) { show_offline_page(address, why); };
  return toolkit_->create_window(std::move(options));
}

// The built-in site's offline page in place of the engine's one line of error
// text: the product's look, what failed in plain words, and a way back.
void app::show_offline_page(const std::string& address, load_failure why) {
  auto* window = toolkit_->find_window(main_window_label);
  if (window == nullptr) return;
  const auto page = site::lookup_asset(context_.site, offline_page_key, [](std::string_view) {});
  if (!page || page->key != offline_page_key) return;
  const auto filled = fill_offline_page(page->body.view(), why, address);
  if (!filled) return;
  platform::report_test_event("offline-page", {{"uri", address}, {"reason", std::string(reason_name(why))}});
  window->show_error_page(*filled, address);
}

}  // namespace corvix::shell

// Events the shell reports for its own tests under a virtual display: window
// creation, navigations, loads, local-protocol answers, hand-offs. Only builds
// with CORVIX_TEST_EVENTS (the development preset) compile them in; there each
// event is appended as one JSON line to the file named by the environment
// variable CORVIX_TEST_EVENT_LOG, when it is set. Production builds report
// nothing and never read the variable.
#pragma once

#include <string_view>

#include <nlohmann/json.hpp>

namespace corvix::shell::platform {

#if defined(CORVIX_TEST_EVENTS)
void report_test_event(std::string_view name, nlohmann::json fields = nlohmann::json::object());
#else
inline void report_test_event(std::string_view, const nlohmann::json& = {}) {}
#endif

}  // namespace corvix::shell::platform

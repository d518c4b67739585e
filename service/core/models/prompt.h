// Turns a workspace chat request into what the model back-ends take: chat
// completions messages (a system message with the request's settings, the
// conversation, and the attachments as parts of the last user message) and
// the test model's input.
#pragma once

#include <nlohmann/json.hpp>

#include "core/models/test_model.h"
#include "core/plans/catalog.h"
#include "core/requests/chat_request.h"

namespace corvix::service {

[[nodiscard]] nlohmann::json upstream_messages(const chat_request& r, const catalog& cat);
[[nodiscard]] test_model_input test_input(const chat_request& r, const catalog& cat);

}  // namespace corvix::service

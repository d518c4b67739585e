// Turns a workspace chat request into what the model back-ends take: chat
// completions messages (a system message with the request's settings, the
// conversation, and the attachments as parts of the last user message) and
// the test model's input; and the test model's input for a public chat
// completions call, whose messages go to a model server as they came.
#pragma once

#include <nlohmann/json.hpp>

#include "core/models/test_model.h"
#include "core/plans/catalog.h"
#include "core/requests/chat_request.h"
#include "core/requests/completion_params.h"

namespace corvix::service {

[[nodiscard]] nlohmann::json upstream_messages(const chat_request& r, const catalog& cat);
[[nodiscard]] test_model_input test_input(const chat_request& r, const catalog& cat);
// A public call has no mode or settings of its own: the Agent mode, the
// catalog's default reasoning and speed, the balanced style.
[[nodiscard]] test_model_input test_input(const completion_params& p, const catalog& cat);

}  // namespace corvix::service

// Development stand-ins (dev_standins.cpp): the Google sign-in stand-in and
// the routes under /dev/, mounted only when CORVIX_DEV_STANDINS is on.
#pragma once

#include <memory>

#include "api/app.h"
#include "net/router.h"
#include "upstream/google.h"

namespace corvix::service {

// The client the service uses: Google's from settings when configured, else
// the development stand-in when CORVIX_DEV_STANDINS is on, else an
// unconfigured one.
[[nodiscard]] std::unique_ptr<google_client> make_google_client(app& a);

namespace handlers {

// Development stand-ins under /dev/ (only when CORVIX_DEV_STANDINS is on).
void add_dev_routes(net::router& r, app& a);

}  // namespace handlers
}  // namespace corvix::service

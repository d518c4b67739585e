// Prints the service's method + path table, one route a line:
// "METHOD PATH BODY_LIMIT", an item route's path ending in "/{id}". The
// hostile-input suite sends its generated requests to every route listed, so a
// route added to the table is covered without touching the suite. The
// development stand-ins are included.
#include <iostream>

#include <boost/asio/io_context.hpp>

#include "api/app.h"
#include "store/sqlite_database.h"

int main() {
  using namespace corvix::service;
  boost::asio::io_context io;
  settings s;
  s.dev_standins = true;
  store::sqlite_database database(":memory:");
  store::repository repo(database, io.get_executor());
  upstream::curl_loop curl(io.get_executor());
  app application(s, built_in_catalog(), repo, curl, io.get_executor(), std::string(48, 'k'), {});
  net::router routes(application.web_origin, {});
  add_routes(routes, application);
  for (const auto& r : routes.table())
    std::cout << net::http::to_string(r.method) << " " << r.path << (r.item ? "{id}" : "") << " " << r.body_limit << "\n";
  return 0;
}

// libFuzzer target for the URL library. Besides crashes and sanitizer
// reports it checks the properties every input must keep:
//  - a parsed URL's href parses again to the same href;
//  - the same holds for the input resolved against a base, and after any
//    setter of the URL API was given the input;
//  - replace_invalid_utf8 always gives valid UTF-8;
//  - the form-encoding serializer's output parses back to the same pairs.
#include <corvix/url/url.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "property broken: %s\n", what);
    std::abort();
  }
}

void check_round_trip(const std::optional<corvix::url::url>& u) {
  if (!u) return;
  const std::string href = u->href();
  const auto again = corvix::url::parse(href);
  check(again.has_value(), "href does not parse again");
  check(again->href() == href, "href reads back differently");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  check_round_trip(corvix::url::parse(input));
  static const auto base = corvix::url::parse("https://user:pass@example.com:8443/a/b/c?q=1#f");
  static const auto file_base = corvix::url::parse("file:///C:/dir/file");
  check_round_trip(corvix::url::parse(input, &*base));
  check_round_trip(corvix::url::parse(input, &*file_base));

  using setter = void (corvix::url::url::*)(std::string_view);
  static constexpr setter setters[] = {
      &corvix::url::url::set_protocol, &corvix::url::url::set_username, &corvix::url::url::set_password,
      &corvix::url::url::set_host,     &corvix::url::url::set_hostname, &corvix::url::url::set_port,
      &corvix::url::url::set_pathname, &corvix::url::url::set_search,   &corvix::url::url::set_hash,
  };
  static const auto targets = {*base, *file_base, *corvix::url::parse("sc:opaque?q#f"),
                               *corvix::url::parse("sc://h/p"), *corvix::url::parse("sc:/p")};
  for (const auto& target : targets) {
    for (setter set : setters) {
      auto u = target;
      (u.*set)(input);
      check_round_trip(u);
    }
  }

  const std::string repaired = corvix::url::replace_invalid_utf8(input);
  check(corvix::url::is_valid_utf8(repaired), "repaired text is not valid UTF-8");

  const auto pairs = corvix::url::parse_urlencoded(input);
  check(corvix::url::parse_urlencoded(corvix::url::serialize_urlencoded(pairs)) == pairs,
        "form-encoded pairs do not read back");
  return 0;
}

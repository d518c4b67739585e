// Reads one JSON array [input, base-or-null] per line on standard input and
// writes, per line, the href our parser gives as a JSON string, or null when
// it fails. The differential test drives it against Node's URL.
#include <corvix/url/url.h>

#include <iostream>
#include <nlohmann/json.hpp>
#include <string>

int main() {
  std::ios::sync_with_stdio(false);
  std::string line;
  while (std::getline(std::cin, line)) {
    nlohmann::json result = nullptr;
    try {
      const auto row = nlohmann::json::parse(line);
      const auto input = row.at(0).get<std::string>();
      const auto parsed = row.at(1).is_null() ? corvix::url::parse(input)
                                              : corvix::url::parse(input, row.at(1).get<std::string>());
      if (parsed) result = parsed->href();
    } catch (const nlohmann::json::exception& e) {
      std::cerr << "diff_helper: bad line: " << e.what() << '\n';
      return 2;
    }
    std::cout << result.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
  }
  return 0;
}

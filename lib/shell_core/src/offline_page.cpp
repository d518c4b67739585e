/*
 * Produces the page shown when the workspace fails to load, by writing the failure's reason and
 * the address to retry into a template. The template marks both places with fixed attribute texts,
 * which are found first and then replaced whole. The address is escaped on the way in, so it stays
 * inside its attribute.
 */
#include <corvix/shell/offline_page.h>

#include <array>
#include <utility>

namespace corvix::shell {
namespace {

constexpr std::string_view reason_mark = "data-offline-reason=\"other\"";
constexpr std::string_view retry_mark = "data-retry=\"\"";

constexpr std::array reason_names{
    std::pair{load_failure::no_network, std::string_view{"no-network"}},
    std::pair{load_failure::not_answering, std::string_view{"not-answering"}},
    std::pair{load_failure::certificate, std::string_view{"certificate"}},
    std::pair{load_failure::other, std::string_view{"other"}},
};

std::string attribute_text(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  // Each input character is handled once, so an added "&" is not escaped again: a&b" becomes
  // a&amp;b&quot;. Single quotes can stay, as the attribute is double-quoted.
  for (const char c : text) {
    switch (c) {
      case '&': escaped += "&amp;"; break;
      case '"': escaped += "&quot;"; break;
      case '<': escaped += "&lt;"; break;
      case '>': escaped += "&gt;"; break;
      default: escaped += c;
    }
  }
  return escaped;
}

}  // namespace

std::string_view reason_name(load_failure why) {
  for (const auto& [failure, name] : reason_names) {
    if (failure == why) return name;
  }
  return "other";
}

std::optional<std::string> fill_offline_page(std::string_view page_template, load_failure why,
                                             std::string_view address) {
  // Both searches run on the untouched template, so text from the address cannot be mistaken for a
  // mark. Only the first occurrence of each mark is replaced.
  const auto reason_at = page_template.find(reason_mark);
  const auto retry_at = page_template.find(retry_mark);
  if (reason_at == std::string_view::npos || retry_at == std::string_view::npos) return std::nullopt;
  struct replacement {
    std::size_t at;
    std::size_t length;
    std::string text;
  };
  std::array<replacement, 2> replacements{{
      {reason_at, reason_mark.size(), "data-offline-reason=\"" + std::string(reason_name(why)) + "\""},
      {retry_at, retry_mark.size(), "data-retry=\"" + attribute_text(address) + "\""},
  }};
  // The later mark first, so the earlier one's offset stays valid.
  if (replacements[0].at < replacements[1].at) std::swap(replacements[0], replacements[1]);
  std::string page(page_template);
  for (const auto& r : replacements) page.replace(r.at, r.length, r.text);
  return page;
}

}  // namespace corvix::shell

// The offline page's reason and address marks, filled in by the shell.
#include <string>

#include <gtest/gtest.h>

#include <corvix/shell/offline_page.h>

namespace {

using corvix::shell::fill_offline_page;
using corvix::shell::load_failure;

// The paragraph's data-reason holds the same word as the mark, so filling must go by the whole
// attribute name; replacing "other" wherever it stands would change the paragraph as well.
constexpr std::string_view page = R"(<html data-offline-reason="other" data-retry=""><p data-reason="other">x</p></html>)";

TEST(OfflinePage, FillsEachReason) {
  const struct {
    load_failure why;
    std::string_view name;
  } cases[] = {
      {load_failure::no_network, "no-network"},
      {load_failure::not_answering, "not-answering"},
      {load_failure::certificate, "certificate"},
      {load_failure::other, "other"},
  };
  for (const auto& c : cases) {
    const auto filled = fill_offline_page(page, c.why, "https://corvix.app/");
    // Stops the test on an empty result, since the next line dereferences it.
    ASSERT_TRUE(filled.has_value()) << c.name;
    EXPECT_EQ(*filled, R"(<html data-offline-reason=")" + std::string(c.name) +
                           R"(" data-retry="https://corvix.app/"><p data-reason="other">x</p></html>)");
  }
}

// The address is the program's own, but it may carry anything a link did:
// it stays an attribute value.
TEST(OfflinePage, AddressStaysInItsAttribute) {
  const auto filled = fill_offline_page(page, load_failure::other, R"(https://a/?q="><script>&x)");
  ASSERT_TRUE(filled.has_value());
  // Unescaped, the quote in the address would close the attribute and the script tag would become
  // markup. Each of the four special characters must arrive as its entity.
  EXPECT_NE(filled->find(R"(data-retry="https://a/?q=&quot;&gt;&lt;script&gt;&amp;x")"), std::string::npos) << *filled;
}

TEST(OfflinePage, MarksInEitherOrderOrMissing) {
  // The marks come in the reverse order here, so filling cannot rely on finding the reason first.
  const auto swapped = fill_offline_page(R"(<html data-retry="" data-offline-reason="other">)",
                                         load_failure::certificate, "https://x/");
  ASSERT_TRUE(swapped.has_value());
  EXPECT_EQ(*swapped, R"(<html data-retry="https://x/" data-offline-reason="certificate">)");
  // One mark without the other gives no page at all, not a half-filled one.
  EXPECT_FALSE(fill_offline_page(R"(<html data-retry="">)", load_failure::other, "https://x/").has_value());
  EXPECT_FALSE(fill_offline_page(R"(<html data-offline-reason="other">)", load_failure::other, "https://x/"));
}

}  // namespace

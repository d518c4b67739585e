// The program's table holds exactly the site's 129 paths, with the client
// stored once under its three names and the shared gallery image once.
#include <algorithm>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <corvix/shell/offline_page.h>
#include <corvix/site/site_store.h>
#include <corvix/site/site_table.h>

namespace {

using corvix::site::built_in_site;

// Lists the paths whose names are fixed, 127 in all; the two files named by codes are matched by
// shape in the test. A file added to or removed from the site has to be changed here and in the
// test's counts.
std::vector<std::string> expected_keys() {
  // These 16 names each stand for three files: a gallery image, a film and the film's poster, 48
  // keys together. The last is written with a hyphen, while the page it belongs to lives in the
  // folder vs/glm-5-2.
  const std::vector<std::string> media_keys{
      "alternatives", "api-cost-calculator", "benchmarks", "blog", "code", "context-window", "faq", "features",
      "hardware-requirements", "local-deployment", "open-source", "review", "run-locally", "tools", "use-cases",
      "vs-glm-5-2"};
  std::vector<std::string> keys{"/404.html", "/offline.html", "/index.html", "/llms.txt", "/product.json", "/robots.txt",
                                "/site.webmanifest", "/sitemap.xml", "/BingSiteAuth.xml"};
  // Each of these 25 pages is stored as the index.html of its own folder, which is how a request
  // such as /pricing finds it.
  for (const char* page : {"alternatives", "api-cost-calculator", "benchmarks", "blog", "checkout", "code",
                           "context-window", "desktop/auth/callback", "docs", "download", "faq", "features",
                           "hardware-requirements", "local-deployment", "open-api", "open-source", "pricing",
                           "privacy", "review", "run-locally", "success", "terms", "tools", "use-cases",
                           "vs/glm-5-2"}) {
    keys.push_back("/" + std::string(page) + "/index.html");
  }
  for (const char* asset : {"analytics.js", "app.free-quota.js", "app.js", "app.plan-or-login.js", "assistant.svg",
                            "feedback.js", "orb.svg", "styles.css"}) {
    keys.push_back("/assets/" + std::string(asset));
  }
  for (const char* image : {"ruva5-01-ink-infinity", "ruva5-02-agentic-coding", "ruva5-03-one-million-context",
                            "ruva5-04-open-frontier", "ruva5-05-ruva-work", "ruva5-06-native-vision",
                            "ruva5-07-v5-swarm", "ruva5-08-ruva-code", "ruva5-09-ruva-api", "ruva5-10-flagship-hero",
                            "ruva5-submission-logo"}) {
    keys.push_back("/assets/ruva-gallery/" + std::string(image) + ".png");
  }
  // The images for the inner pages; the loop near the end adds their films and posters from the
  // same names, so the three sets cannot drift apart.
  for (const auto& key : media_keys) keys.push_back("/assets/ruva-gallery/ruva5-inner-" + key + ".png");
  for (const char* story : {"deep-research.png", "deep-research-v2.png", "evaluation-workflow.png",
                            "evaluation-workflow-v2.png", "file-workspace.png", "file-workspace-v2.png",
                            "long-context.png", "long-context-v2.png", "multi-format.png", "multi-format-v2.png",
                            "trust-boundaries.png", "trust-boundaries-v2.png", "ruva5-workflow.webm",
                            "ruva5-workflow-v2.webm", "ruva5-workflow-poster-v2.png"}) {
    keys.push_back("/assets/ruva-story/" + std::string(story));
  }
  keys.push_back("/assets/ruva-videos/inner-page-media-manifest.json");
  for (const char* film : {"code-to-product", "frontier-film", "million-context", "swarm-lab", "workflow-brief"}) {
    keys.push_back("/assets/ruva-videos/ruva-v5-" + std::string(film) + ".webm");
    keys.push_back("/assets/ruva-videos/ruva-v5-" + std::string(film) + "-poster.png");
  }
  for (const auto& key : media_keys) {
    keys.push_back("/assets/ruva-videos/ruva5-inner-" + key + ".webm");
    keys.push_back("/assets/ruva-videos/ruva5-inner-" + key + "-poster.png");
  }
  return keys;
}

bool is_key_file(const std::string& key) {
  // "/" + 32 lower-case hexadecimal digits + ".txt"
  if (key.size() != 37 || !key.ends_with(".txt")) return false;
  // The size check above fixes the layout at 1 + 32 + 4 characters, so this slice is exactly the
  // part between slash and extension. Finding no character outside the set means all 32 are valid;
  // an upper-case digit fails.
  return key.substr(1, 32).find_first_not_of("0123456789abcdef") == std::string::npos;
}

bool is_directory_verification_file(const std::string& key) {
  // "/startupranking" + 16 digits + ".html"
  const std::string prefix = "/startupranking";
  // The prefix has 15 characters, so a match is 15 + 16 + 5 = 36 long. With the length fixed,
  // prefix, digits and extension cannot overlap or leave a gap.
  if (key.size() != prefix.size() + 16 + 5 || !key.starts_with(prefix) || !key.ends_with(".html")) return false;
  return key.substr(prefix.size(), 16).find_first_not_of("0123456789") == std::string::npos;
}

TEST(BuiltInSite, HoldsExactlyTheSitePaths) {
  std::set<std::string> actual;
  for (const auto& entry : built_in_site()) actual.emplace(entry.key);
  // The set swallows repeated keys, so a smaller set than table means that a key occurs twice.
  EXPECT_EQ(actual.size(), built_in_site().size()) << "duplicate keys";

  std::set<std::string> expected;
  for (const auto& key : expected_keys()) expected.insert(key);
  // Guards the list itself: a repeated or forgotten name changes the sum 9 + 25 + 8 + 11 + 16 + 15
  // + 1 + 10 + 32 = 127. It stops the test, since the comparison below would mean little with a
  // wrong list.
  ASSERT_EQ(expected.size(), 127u);

  // The two files named by their codes: exactly one of each.
  std::vector<std::string> key_files, verification_files;
  for (const auto& key : actual) {
    if (is_key_file(key)) key_files.push_back(key);
    if (is_directory_verification_file(key)) verification_files.push_back(key);
  }
  EXPECT_EQ(key_files.size(), 1u);
  EXPECT_EQ(verification_files.size(), 1u);
  // The names found are added to the expected set, so the comparison below does not report them as
  // extra; the two counts above have already checked that there is one of each.
  for (const auto& key : key_files) expected.insert(key);
  for (const auto& key : verification_files) expected.insert(key);

  std::vector<std::string> missing, extra;
  // set_difference needs both ranges sorted, which std::set provides. Running it both ways names
  // the absent and the surplus paths, where a bare count would only show that something differs.
  std::ranges::set_difference(expected, actual, std::back_inserter(missing));
  std::ranges::set_difference(actual, expected, std::back_inserter(extra));
  EXPECT_TRUE(missing.empty()) << "missing: " << ::testing::PrintToString(missing);
  EXPECT_TRUE(extra.empty()) << "not in the site: " << ::testing::PrintToString(extra);
  // 127 fixed names plus the two named by codes.
  EXPECT_EQ(actual.size(), 129u);
}

TEST(BuiltInSite, SharedBlocks) {
  // Gives the address of a key's compressed stream, or null when the table has no such key. Equal
  // addresses mean that the bytes are stored once, not merely that they are alike.
  auto data_of = [](std::string_view key) {
    for (const auto& entry : built_in_site()) {
      if (entry.key == key) return entry.data.data();
    }
    return static_cast<const std::uint8_t*>(nullptr);
  };
  // Without this check two absent keys would both give null and pass as shared.
  ASSERT_NE(data_of("/assets/app.js"), nullptr);
  EXPECT_EQ(data_of("/assets/app.js"), data_of("/assets/app.free-quota.js"));
  EXPECT_EQ(data_of("/assets/app.js"), data_of("/assets/app.plan-or-login.js"));
  ASSERT_NE(data_of("/assets/ruva-gallery/ruva5-inner-hardware-requirements.png"), nullptr);
  EXPECT_EQ(data_of("/assets/ruva-gallery/ruva5-inner-hardware-requirements.png"),
            data_of("/assets/ruva-videos/ruva5-inner-hardware-requirements-poster.png"));

  std::set<const std::uint8_t*> blocks;
  for (const auto& entry : built_in_site()) blocks.insert(entry.data.data());
  // 129 paths, less 2 for the client's extra names and 1 for the image that is also a poster,
  // leave 126 streams. A higher number means lost sharing; a lower one means that further files
  // have become identical.
  EXPECT_EQ(blocks.size(), 126u);
}

// The window's offline page is in the program and carries the marks the
// shell fills in.
TEST(BuiltInSite, OfflinePageTakesTheReasonAndAddress) {
  const auto page = corvix::site::lookup_asset(built_in_site(), corvix::shell::offline_page_key);
  ASSERT_TRUE(page.has_value());
  // A lookup falls back to the workspace page for unknown paths, so having an answer is not
  // enough; the key shows that it is the offline page itself.
  ASSERT_EQ(page->key, corvix::shell::offline_page_key);
  const auto filled = corvix::shell::fill_offline_page(page->body.view(), corvix::shell::load_failure::no_network,
                                                       "https://localhost:8443/?x=1&y=2");
  ASSERT_TRUE(filled.has_value());
  EXPECT_NE(filled->find(R"(data-offline-reason="no-network")"), std::string::npos);
  // The ampersand of the address must arrive as &amp;amp; inside the attribute, since it is
  // written into HTML.
  EXPECT_NE(filled->find(R"(data-retry="https://localhost:8443/?x=1&amp;y=2")"), std::string::npos);
  EXPECT_NE(filled->find(R"(data-reason="no-network")"), std::string::npos) << "the reason has a sentence";
}

}  // namespace

// The catalog compiled in from catalog/*.json, and the plan table's shape.
#include <gtest/gtest.h>

#include "core/plans/catalog.h"

using namespace corvix::service;

TEST(Catalog, BuiltInTables) {
  const auto& c = built_in_catalog();
  ASSERT_EQ(c.models.size(), 4u);
  EXPECT_EQ(c.models[0].id, "ruva-v5");
  EXPECT_EQ(c.default_thinking, "standard");
  EXPECT_EQ(c.default_speed, "balanced");
  // Checked before the label is read through the pointer, since a missing mode would otherwise
  // crash the run.
  ASSERT_NE(c.find_mode("research"), nullptr);
  EXPECT_EQ(c.find_mode("research")->label, "Deep Research");
  std::vector<std::string> ids;
  // Collected in table order, so the comparison fails on a reordered plan as well as on a missing
  // or extra one.
  for (const auto& p : c.plans) ids.push_back(p.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"tavin", "orlen", "brisca", "veltra", "gray-test"}));
  const auto* veltra = c.find_plan("veltra");
  // Compares doubles exactly, so even a small rounding difference in the price fails.
  EXPECT_EQ(veltra->annual.due, 1170.12);
  EXPECT_EQ(veltra->allowance.agent_credits, 1600);
  // Tied to the other plan's figure: changing the base allowance means this one must move with it,
  // at 80 times.
  EXPECT_EQ(veltra->allowance.code_credits, 80 * c.find_plan("tavin")->allowance.code_credits);
  const auto* test = c.find_plan("gray-test");
  EXPECT_TRUE(test->account_only);
  EXPECT_EQ(test->allowance.agent_credits, c.find_plan("orlen")->allowance.agent_credits);
}

TEST(Catalog, Multiples) {
  // The two escaped bytes are the UTF-8 multiplication sign. A number must come first and the sign
  // or a plain x directly after it, so a lone x, a bare 5 and a 5 followed by a space give no
  // value.
  EXPECT_EQ(parse_multiple("25\xC3\x97"), 25);
  EXPECT_EQ(parse_multiple("1x"), 1);
  EXPECT_EQ(parse_multiple("x"), std::nullopt);
  EXPECT_EQ(parse_multiple("5"), std::nullopt);
  EXPECT_EQ(parse_multiple("5 \xC3\x97"), std::nullopt);
}

TEST(Catalog, MalformedTablesAreRefused) {
  EXPECT_THROW((void)parse_catalog("{}", "{}"), std::runtime_error);
  EXPECT_THROW((void)parse_catalog("not json", "{}"), std::runtime_error);
}

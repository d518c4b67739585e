// Payments: the Creem return signature, and checkouts activated once and
// bound to the account that signs in from the buying browser.
#include <gtest/gtest.h>

#include "core/crypto/crypto.h"
#include "store_support.h"
#include "upstream/payments.h"

using namespace corvix::service;

namespace {
// The signature is the plain SHA-256, in hex, of the joined pairs. The key takes part only as the
// last pair, named salt.
std::string sign(const std::string& data) { return crypto::sha256_hex(data); }
std::string upper(std::string s) {
  // std::toupper is undefined for negative values, which a plain char may hold, hence the cast to
  // unsigned char first.
  for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}
}  // namespace

// The signed text is the pairs in the order they arrived, joined by "|", with the salt at the end.
// Sorting them or swapping two changes the digest, as the row with order_id first shows. The
// surface key and the blank customer_id are left out of the text, so their presence does no harm.
// The hex digits may come in either case.
TEST(CreemSignature, OwnKeysInArrivalOrderWithTheKeyAsSalt) {
  const std::string key = "creem-key";
  const std::string good = sign("checkout_id=ch_1|order_id=ord_1|product_id=prod_1|salt=creem-key");
  struct row {
    const char* why;
    corvix::url::query_pairs q;
    bool valid;
  } rows[] = {
      {"signed keys", {{"checkout_id", "ch_1"}, {"order_id", "ord_1"}, {"product_id", "prod_1"}, {"signature", good}}, true},
      {"our own keys and empty values are not signed",
       {{"surface", "desktop"}, {"checkout_id", "ch_1"}, {"customer_id", ""}, {"order_id", "ord_1"}, {"product_id", "prod_1"}, {"signature", good}},
       true},
      {"upper-case hex", {{"checkout_id", "ch_1"}, {"order_id", "ord_1"}, {"product_id", "prod_1"}, {"signature", upper(good)}}, true},
      {"a changed value", {{"checkout_id", "ch_1"}, {"order_id", "ord_2"}, {"product_id", "prod_1"}, {"signature", good}}, false},
      {"another order", {{"order_id", "ord_1"}, {"checkout_id", "ch_1"}, {"product_id", "prod_1"}, {"signature", good}}, false},
      {"no signature", {{"checkout_id", "ch_1"}, {"order_id", "ord_1"}, {"product_id", "prod_1"}}, false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.why);
    EXPECT_EQ(upstream::creem_signature_valid(r.q, key), r.valid);
  }
  EXPECT_FALSE(upstream::creem_signature_valid({{"checkout_id", "ch_1"}, {"signature", sign("checkout_id=ch_1|salt=")}}, ""));
}

TEST(Checkouts, ActivatedOnceAndBoundAtSignIn) {
  using corvix::service::testing::run;
  // The repository works on this context's executor and on the database, so both are declared
  // before it and are destroyed after it.
  boost::asio::io_context io;
  store::sqlite_database db(":memory:");
  store::repository repo(db, io.get_executor());
  // An in-memory database starts without tables, so the migration has to succeed before any other
  // call.
  ASSERT_TRUE(run(io, repo.migrate()).has_value());
  store::checkout_record c{"co_1", "creem", "brisca", "annual", "open", std::nullopt, "claim", std::nullopt, 1};
  run(io, repo.create_checkout(c));
  store::subscription_record s{"sub_1", std::nullopt, "brisca", "annual", "active", "creem", "co_1", 10, 20, 10};
  auto first = run(io, repo.activate_checkout("co_1", s, 10)).value();
  s.id = "sub_2";
  // The same checkout is activated again with another subscription id. The first subscription
  // comes back, so a return page loaded twice does not give a second one.
  auto again = run(io, repo.activate_checkout("co_1", s, 11)).value();
  EXPECT_EQ(first.id, "sub_1");
  EXPECT_EQ(again.id, "sub_1");
  // The checkout was made without an account, so the subscription has no owner until a claim is
  // bound.
  EXPECT_FALSE(again.user_id.has_value());

  auto user = run(io, repo.upsert_google_user({"g", "a@example.com", "A", "", true}, 1));
  // A claim that matches no checkout binds nothing, and the user still has no subscription
  // afterwards.
  run(io, repo.bind_claim("other-claim", user.id));
  EXPECT_FALSE(run(io, repo.active_subscription(user.id, 15)).has_value());
  run(io, repo.bind_claim("claim", user.id));
  EXPECT_EQ(run(io, repo.active_subscription(user.id, 15))->id, "sub_1");
  // Binding sets the user on the checkout as well as on the subscription.
  EXPECT_EQ(run(io, repo.find_checkout("co_1"))->user_id, user.id);
  // A later sign-in of someone else from the same browser takes nothing away.
  auto second = run(io, repo.upsert_google_user({"h", "b@example.com", "B", "", true}, 1));
  // The claim is used once more, but its checkout already has an owner, so the second user gets
  // nothing.
  run(io, repo.bind_claim("claim", second.id));
  EXPECT_FALSE(run(io, repo.active_subscription(second.id, 15)).has_value());
}

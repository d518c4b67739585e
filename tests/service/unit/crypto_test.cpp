/*
 * Pins the crypto helpers to published test vectors where a standard provides them, and to their
 * own rules elsewhere: strict base64url, token lengths, comparison and proof key formats. The
 * vectors matter because a round trip alone would pass even if encoder and decoder shared the same
 * mistake.
 */
#include <gtest/gtest.h>

#include "core/crypto/crypto.h"

using namespace corvix::service;

TEST(Crypto, KnownDigests) {
  EXPECT_EQ(crypto::sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // RFC 4231, test case 2.
  EXPECT_EQ(crypto::base64url_encode(crypto::hmac_sha256("Jefe", "what do ya want for nothing?")),
            "W9zBRr9gdU5qBCQmCJV1x1oAPwidJzmDnexYuWTsOEM");
}

TEST(Crypto, Base64UrlRoundTripAndRejects) {
  // Lengths 0 to 3 cover each way the last group of three bytes can be filled. The last string has
  // its length given because it contains a NUL.
  for (std::string s : {std::string(""), std::string("f"), std::string("fo"), std::string("foo"), std::string("\xff\xfe\x00\x01", 4)}) {
    SCOPED_TRACE(s.size());
    EXPECT_EQ(crypto::base64url_decode(crypto::base64url_encode(s)), s);
  }
  // A lone character carries only 6 bits, less than a byte. "Zh" has non-zero leftover bits; "Zg"
  // is the one accepted spelling of "f".
  for (const char* bad : {"a", "ab+c", "ab/c", "abc=", "Zh"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(crypto::base64url_decode(bad), std::nullopt);
  }
}

TEST(Crypto, RandomTokensAreLongAndDistinct) {
  auto a = crypto::random_token(32), b = crypto::random_token(32);
  // 32 bytes are 256 bits, which take 43 characters of 6 bits without padding.
  EXPECT_EQ(a.size(), 43u);
  EXPECT_NE(a, b);
  EXPECT_EQ(crypto::random_hex(12).size(), 24u);
  EXPECT_TRUE(crypto::constant_time_equal("abc", "abc"));
  EXPECT_FALSE(crypto::constant_time_equal("abc", "abd"));
  EXPECT_FALSE(crypto::constant_time_equal("abc", "ab"));
}

TEST(Crypto, ProofKeys) {
  // RFC 7636, appendix B.
  EXPECT_EQ(crypto::code_challenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
            "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
  // A verifier has 43 to 128 characters and may contain "~"; a challenge is exactly 43 base64url
  // characters.
  struct row {
    std::string text;
    bool verifier, challenge;
  } rows[] = {
      {"dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk", true, true},
      {std::string(128, 'a'), true, false},
      {std::string(129, 'a'), false, false},
      {std::string(42, 'a'), false, false},
      {std::string(42, 'a') + "~", true, false},
      {std::string(42, 'a') + "=", false, false},
      {std::string(42, 'a') + " ", false, false},
      {"", false, false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.text);
    EXPECT_EQ(crypto::is_code_verifier(r.text), r.verifier);
    EXPECT_EQ(crypto::is_code_challenge(r.text), r.challenge);
  }
}

// Hashes, message authentication and random tokens (OpenSSL underneath).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace corvix::service::crypto {

// SHA-256 of `data`, as 64 lower-case hex digits. Used to store secrets (API
// keys, one-time codes, session ids) so that the database never holds them.
[[nodiscard]] std::string sha256_hex(std::string_view data);
// SHA-256 of `data`, 32 raw bytes.
[[nodiscard]] std::string sha256(std::string_view data);
// HMAC-SHA256 of `data` under `key`, 32 raw bytes.
[[nodiscard]] std::string hmac_sha256(std::string_view key, std::string_view data);

// `n` bytes from the system's cryptographic random source.
[[nodiscard]] std::string random_bytes(std::size_t n);
// `n` random bytes as unpadded base64url text (43 characters for 32 bytes).
[[nodiscard]] std::string random_token(std::size_t n = 32);
// A random identifier made of lower-case hex digits, `n` bytes long.
[[nodiscard]] std::string random_hex(std::size_t n);

// Unpadded base64url (RFC 4648, section 5).
[[nodiscard]] std::string base64url_encode(std::string_view bytes);
// Accepts unpadded base64url; std::nullopt for any other character or length.
[[nodiscard]] std::optional<std::string> base64url_decode(std::string_view text);

// Proof keys (RFC 7636): a code verifier is 43 to 128 characters of A-Z,
// a-z, 0-9 and "-._~"; its S256 challenge is the base64url SHA-256 of it, 43
// characters.
[[nodiscard]] bool is_code_verifier(std::string_view text);
[[nodiscard]] bool is_code_challenge(std::string_view text);
[[nodiscard]] std::string code_challenge(std::string_view verifier);

// Comparison whose time depends only on the lengths, for secrets.
[[nodiscard]] bool constant_time_equal(std::string_view a, std::string_view b);

}  // namespace corvix::service::crypto

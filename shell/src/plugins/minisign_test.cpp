/*
 * Checks the minisign parser and verifier against keys and signatures made on the spot, so no
 * fixture files are needed. Signer writes both file formats with libsodium; one test reads keys
 * back, the other runs a table of accepted and refused signatures.
 */
#include "plugins/minisign.h"

#include <sodium.h>

#include <cstring>

#include <gtest/gtest.h>

#include "plugins/support.h"

namespace shell::plugins {
namespace {

// A key pair and signatures in minisign's file formats, made here with libsodium.
struct Signer {
  unsigned char pk[32], sk[64], id[8];
  Signer() {
    // Must come before the key pair and the random id, which draw on libsodium's generator.
    EXPECT_GE(sodium_init(), 0);
    crypto_sign_keypair(pk, sk);
    randombytes_buf(id, sizeof id);
  }
  // The blob is tag, id and public key, 2 + 8 + 32 = 42 bytes, the size parse_minisign_key()
  // insists on.
  std::string key_file() const {
    std::string blob =
        "Ed" + std::string(reinterpret_cast<const char*>(id), 8) + std::string(reinterpret_cast<const char*>(pk), 32);
    return "untrusted comment: minisign public key\n" + base64_encode(blob) + "\n";
  }
  // Produces the four-line signature file; `prehash` signs the 64-byte BLAKE2b digest under the
  // tag "ED" instead of the data itself under "Ed".
  std::string sign(std::string_view data, bool prehash, const std::string& comment = "timestamp:1") const {
    unsigned char message[crypto_generichash_BYTES_MAX];
    const unsigned char* m = reinterpret_cast<const unsigned char*>(data.data());
    std::size_t m_len = data.size();
    if (prehash) {
      crypto_generichash(message, sizeof message, m, m_len, nullptr, 0);
      m = message;
      m_len = sizeof message;
    }
    unsigned char sig[64];
    crypto_sign_detached(sig, nullptr, m, m_len, sk);
    std::string blob = std::string(prehash ? "ED" : "Ed") + std::string(reinterpret_cast<const char*>(id), 8) +
                       std::string(reinterpret_cast<const char*>(sig), 64);
    // The comment is signed together with the first signature and without its "trusted comment: "
    // prefix, just as the verifier rebuilds it.
    std::string global_message = std::string(reinterpret_cast<const char*>(sig), 64) + comment;
    unsigned char global[64];
    crypto_sign_detached(global, nullptr, reinterpret_cast<const unsigned char*>(global_message.data()),
                         global_message.size(), sk);
    return "untrusted comment: signature\n" + base64_encode(blob) + "\ntrusted comment: " + comment + "\n" +
           base64_encode(std::string(reinterpret_cast<const char*>(global), 64)) + "\n";
  }
};

TEST(Minisign, ReadsTheKeyAsFileOrAsBase64OfTheFile) {
  Signer signer;
  auto plain = parse_minisign_key(signer.key_file());
  auto wrapped = parse_minisign_key(base64_encode(signer.key_file()));
  ASSERT_TRUE(plain && wrapped);
  EXPECT_EQ(plain->public_key, wrapped->public_key);
  EXPECT_EQ(0, std::memcmp(plain->public_key.data(), signer.pk, 32));
  EXPECT_FALSE(parse_minisign_key("not a key"));
  // Passes the marker check, but "AAAA" decodes to 3 bytes instead of 42.
  EXPECT_FALSE(parse_minisign_key("untrusted comment: x\nAAAA\n"));
}

TEST(Minisign, AcceptsOnlyTheFileSignedWithTheKey) {
  Signer signer, other;
  const MinisignKey key = *parse_minisign_key(signer.key_file());
  const std::string data = "the update package";
  const std::string good = signer.sign(data, true);

  std::string altered_comment = good;
  // Base64 has no colon, so the search can only hit the comment line. The data signature stays
  // valid and the second signature alone has to catch the change.
  altered_comment.replace(altered_comment.find("timestamp:1"), 11, "timestamp:2");
  // With the signer's id copied in, the id comparison passes and the refusal must come from the
  // signature check itself.
  const MinisignKey other_key_same_id = [&] {
    MinisignKey k = *parse_minisign_key(other.key_file());
    std::memcpy(k.key_id.data(), signer.id, 8);
    return k;
  }();

  struct Case {
    const char* what;
    const MinisignKey& key;
    std::string signature;
    std::string data;
    bool accepted;
  };
  // The "garbage" row has the right marker but one line where four are needed.
  const Case cases[] = {
      {"prehashed signature", key, good, data, true},
      {"legacy signature", key, signer.sign(data, false), data, true},
      {"signature given as Base64 of the file", key, base64_encode(good), data, true},
      {"altered data", key, good, data + "!", false},
      {"signed with another key", key, other.sign(data, true), data, false},
      {"another key under the same id", other_key_same_id, good, data, false},
      {"altered trusted comment", key, altered_comment, data, false},
      {"garbage", key, "untrusted comment: x\n", data, false},
  };
  for (const auto& c : cases) {
    auto refusal = minisign_refusal(c.key, c.signature, c.data);
    EXPECT_EQ(!refusal.has_value(), c.accepted) << c.what << ": " << refusal.value_or("accepted");
  }
}

}  // namespace
}  // namespace shell::plugins

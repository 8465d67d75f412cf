/*
 * Checks the Z85 encoder and decoder against a reference pair and the lowest and highest four-byte
 * groups, round-trips 200 random 16-byte keys, and checks refusals. encode gives no result unless
 * the byte count is a multiple of four. decode gives no result unless the text is a multiple of
 * five characters, all from the alphabet, with each group fitting in 32 bits.
 */
#include "support/encoding/z85.h"

#include <gtest/gtest.h>

#include <random>

namespace tarvelo::z85 {
namespace {

TEST(Z85, EncodesAndDecodesTheReferenceVector) {
  const std::vector<std::uint8_t> bytes = {0x86, 0x4F, 0xD2, 0x6F, 0xB5, 0x59, 0xF7, 0x5B};
  EXPECT_EQ(encode(bytes), "HelloWorld");
  EXPECT_EQ(decode("HelloWorld"), bytes);
}

TEST(Z85, EncodesTheExtremesOfAGroup) {
  EXPECT_EQ(encode(std::vector<std::uint8_t>{0, 0, 0, 0}), "00000");
  EXPECT_EQ(encode(std::vector<std::uint8_t>{0xFF, 0xFF, 0xFF, 0xFF}), "%nSc0");
  EXPECT_EQ(encode(std::vector<std::uint8_t>{}), "");
}

TEST(Z85, RoundTripsRandomKeys) {
  // The fixed seed makes every run use the same keys.
  std::mt19937 random(12345);
  for (int round = 0; round < 200; ++round) {
    std::vector<std::uint8_t> bytes(16);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
    const auto text = encode(bytes);
    ASSERT_TRUE(text.has_value());
    // 16 bytes are four groups, and each group becomes five characters, so the text is 20
    // characters.
    EXPECT_EQ(text->size(), 20u);
    // Keys go into script text: no quotes or backslashes may appear.
    EXPECT_EQ(text->find_first_of("\"'\\`"), std::string::npos) << *text;
    EXPECT_EQ(decode(*text), bytes);
  }
}

TEST(Z85, RefusesMalformedInput) {
  EXPECT_EQ(encode(std::vector<std::uint8_t>{1, 2, 3}), std::nullopt);
  EXPECT_EQ(encode(std::vector<std::uint8_t>{1, 2, 3, 4, 5}), std::nullopt);
  // One five-character group decodes to four bytes.
  EXPECT_EQ(decode("Hello"), (std::vector<std::uint8_t>{0x86, 0x4F, 0xD2, 0x6F}));
  EXPECT_EQ(decode("Hell"), std::nullopt);        // not a multiple of five
  EXPECT_EQ(decode("Hell\""), std::nullopt);      // outside the alphabet
  EXPECT_EQ(decode("Hell\xC3"), std::nullopt);
  EXPECT_EQ(decode("%nSc1"), std::nullopt);       // one past 2^32 - 1
}

}  // namespace
}  // namespace tarvelo::z85

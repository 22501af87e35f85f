/*
 * Checks the digest and Base64 helpers against fixed vectors. Md5Hex is tested with its upper-case
 * and middle-digits flags, alongside Sha256Hex, Base64Encode and Base64Decode. Base64Decode must
 * undo the encoding and refuse malformed input.
 */
#include "core/text/digest.h"

#include <gtest/gtest.h>

namespace quillet {
namespace {

// Without flags, Md5Hex gives 32 lower-case hex digits.
TEST(Md5Hex, KnownVectors) {
  const struct {
    Text input, hex;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(Md5Hex(c.input), c.hex);
  }
}

TEST(Md5Hex, UpperCaseAndMiddleDigits) {
  EXPECT_EQ(Md5Hex("abc", true), "900150983CD24FB0D6963F7D28E17F72");
  // The third flag keeps the middle 16 digits, positions 8 to 23 of the full 32, as
  // "3cd24fb0d6963f7d" shows.
  EXPECT_EQ(Md5Hex("abc", false, true), "3cd24fb0d6963f7d");
  EXPECT_EQ(Md5Hex("abc", true, true), "3CD24FB0D6963F7D");
  // A string_view holding a zero byte is hashed by its length, still giving 32 digits.
  EXPECT_EQ(Md5Hex(std::string_view("\0\xD6", 2)).size(), 32u);
}

TEST(Sha256Hex, KnownVectors) {
  EXPECT_EQ(Sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(Base64Encode, Rfc4648Vectors) {
  const struct {
    Text input, encoded;
  } cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {"user:\xC3\xDC\xC2\xEB", "dXNlcjrD3MLr"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(Base64Encode(c.input), c.encoded);
  }
}

TEST(Base64Encode, LongInputHasNoLineBreaksAndPadsOnlyAtEnd) {
  const Text input(3 * 1024 * 1024 + 1, 'x');
  const Text encoded = Base64Encode(input);
  // An input of 3 MiB plus one byte leaves a single byte in the last group. The output therefore
  // has 4 characters per started group of 3, and its only padding is the final "==".
  ASSERT_EQ(encoded.size(), 4 * ((input.size() + 2) / 3));
  EXPECT_EQ(encoded.find('\n'), Text::npos);
  EXPECT_EQ(encoded.find('='), encoded.size() - 2);
  EXPECT_EQ(encoded.substr(0, 4), "eHh4");
}

TEST(Base64Decode, UndoesTheEncodingAndRefusesWhatIsNotBase64) {
  for (const Text& bytes : {Text(), Text("f"), Text("fo"), Text("foo"), Text("foobar"),
                            Text("user:\xC3\xDC\xC2\xEB"), Text(5000, '\xFF')}) {
    const std::optional<Text> decoded = Base64Decode(Base64Encode(bytes));
    ASSERT_TRUE(decoded.has_value()) << bytes;
    EXPECT_EQ(*decoded, bytes);
  }
  // A PEM body over several lines with a trailing line break.
  EXPECT_EQ(Base64Decode("Zm9v\r\nYmFy\n"), Text("foobar"));
  // Refused inputs: a length that is not a multiple of 4, padding in the middle or excess padding,
  // a character outside the alphabet, and a byte above 0x7F.
  for (const char* bad : {"Zm9", "Zm9v=", "Z=9v", "Zm==Zm9v", "Zg===", "Zm9v!", "Zm9\x80"}) {
    EXPECT_FALSE(Base64Decode(bad).has_value()) << bad;
  }
}

}  // namespace
}  // namespace quillet

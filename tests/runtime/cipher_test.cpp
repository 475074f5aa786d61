// The Blowfish cipher commands: published block vectors, fixed hex vectors (worked out
// independently with the big-endian reference and reversed halves), round trips and the
// forms of malformed hex.
#include "runtime/cipher.h"
#include "tests/support/byte_strings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Ties a context to a scope: it is initialised before the key is set and released when the holder
// goes away, including when a test leaves its scope early. The constructor uses EXPECT_TRUE
// because googletest's ASSERT macros return from the function and do not compile in a constructor.
struct KeyedContext {
    BlowfishContext ctx{};
    explicit KeyedContext(const std::string& key) {
        EXPECT_TRUE(blowfish_context_init(&ctx));
        // The key goes in as pointer and length, so zero bytes inside it count; the
        // eight-zero-byte key of the first block vector depends on this.
        blowfish_set_key(&ctx, reinterpret_cast<const uint8_t*>(key.data()), int32_t(key.size()));
    }
    ~KeyedContext() { blowfish_context_release(&ctx); }
};

TEST(CipherTest, BlockMatchesPublishedVectors) {
    struct Case { std::string key; uint32_t l, r, cl, cr; };
    // The all-zero key needs the count constructor, because a std::string built from a literal
    // would stop at the first zero byte and come out empty.
    const Case cases[] = {
        {std::string(8, '\0'), 0, 0, 0x4ef99745, 0x6198dd78},
        {std::string(8, '\xff'), 0xffffffff, 0xffffffff, 0x51866fd5, 0xb85ecb8a},
        {"\x01\x23\x45\x67\x89\xab\xcd\xef", 0x11111111, 0x11111111, 0x61f9c380, 0x2281b096},
    };
    for (const Case& c : cases) {
        KeyedContext k(c.key);
        // The block calls work in place on l and r, so the decryption below starts from the
        // encrypted halves and has to bring back the case's own input.
        uint32_t l = c.l, r = c.r;
        blowfish_encrypt_block(&k.ctx, l, r);
        EXPECT_EQ(l, c.cl);
        EXPECT_EQ(r, c.cr);
        blowfish_decrypt_block(&k.ctx, l, r);
        EXPECT_EQ(l, c.l);
        EXPECT_EQ(r, c.r);
    }
}

TEST(CipherTest, BufferReadsWordsLittleEndian) {
    // Bytes 01 23 45 67 89 ab cd ef are the words 0x67452301, 0xefcdab89 here; the published
    // convention would read 0x01234567, 0x89abcdef, so each half comes out byte-reversed.
    KeyedContext k("\x01\x23\x45\x67\x89\xab\xcd\xef");
    uint8_t buffer[8] = {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11};
    EXPECT_EQ(blowfish_encrypt(&k.ctx, buffer, buffer, 8), 8);
    // These are the words 0x61f9c380 and 0x2281b096 from the third block vector, each stored
    // lowest byte first. The plain bytes are all 0x11 and read the same in either order, so the
    // difference shows in the output alone.
    const uint8_t expected[8] = {0x80, 0xc3, 0xf9, 0x61, 0x96, 0xb0, 0x81, 0x22};
    EXPECT_EQ(std::memcmp(buffer, expected, 8), 0);
}

TEST(CipherTest, PaddedLength) {
    // Lengths round up to a multiple of 8: 9 becomes 16, while 8 stays 8 and gains no extra block.
    // A negative length counts as 0.
    const int32_t cases[][2] = {{0, 0}, {1, 8}, {7, 8}, {8, 8}, {9, 16}, {16, 16}, {-3, 0}};
    for (const auto& c : cases) EXPECT_EQ(blowfish_padded_length(c[0]), c[1]) << c[0];
}

TEST(CipherTest, EncryptZeroFillsThePartialBlockInBothBufferModes) {
    KeyedContext k("Quarnix-key-16by");
    const uint8_t input[11] = {'A', 't', 't', 'a', 'c', 'k', ' ', 'a', 't', ' ', 'd'};
    // The 0xcc fill makes the padding visible: bytes 11 to 15 are not part of the input, and if
    // they were encrypted as found, the two buffers and the decrypted tail would show it.
    uint8_t separate[16];
    std::memset(separate, 0xcc, sizeof separate);
    EXPECT_EQ(blowfish_encrypt(&k.ctx, input, separate, 11), 16);

    // When input and output are the same buffer, the padding is written behind the caller's 11
    // bytes, so the buffer must have room for the padded length of 16.
    uint8_t same[16];
    std::memset(same, 0xcc, sizeof same);
    std::memcpy(same, input, sizeof input);
    EXPECT_EQ(blowfish_encrypt(&k.ctx, same, same, 11), 16);
    EXPECT_EQ(std::memcmp(separate, same, 16), 0);

    blowfish_decrypt(&k.ctx, separate, separate, 16);
    EXPECT_EQ(std::memcmp(separate, input, 11), 0);
    for (int i = 11; i < 16; ++i) EXPECT_EQ(separate[i], 0) << i;
}

TEST(CipherTest, EncryptToHexFixedVectors) {
    struct Case { std::string key, text, hex; };
    // The digit count follows the padded length: "x" fills one block and gives 16 digits, the 15
    // characters of "Attack at dawn!" fill two and give 32, and 16 characters also give 32. The
    // key with a zero byte is built with an explicit length of 3 to keep its last character.
    const Case cases[] = {
        {"Quarnix-key-16by", "Attack at dawn!", "f6750ca564012155ee99b8ff85459c49"},
        {"Quarnix-key-16by", "0123456789abcdef", "ded383c5f8e15c3affd88de5d532a6ae"},
        {"Quarnix-key-16by", "x", "79c4784533f5abdc"},
        {"gr1d!", "Hello, Gridmaven", "e565be51b2d971556845ef1ca12dd3fe"},
        {"k", "abc", "dac3dfd3e6520c0c"},
        {std::string("a\0b", 3), "zero in key", "8330d99e36723f3758460f9f667a09a3"},
        {"any", "", ""},
    };
    for (const Case& c : cases) {
        RtString hex = encrypt_to_hex(qx_test::string_of_bytes(c.key), qx_test::string_of_bytes(c.text));
        EXPECT_EQ(qx_test::bytes_of(hex), c.hex) << c.text;
        // The text must come back without its zero fill, so "x" returns as one character and not
        // as a block of eight.
        RtString back = decrypt_from_hex(qx_test::string_of_bytes(c.key), hex);
        EXPECT_EQ(qx_test::bytes_of(back), c.text);
    }
}

TEST(CipherTest, RoundTripsAndHexLength) {
    const RtString key("round trip key");
    for (int n = 1; n <= 33; ++n) {
        std::string text;
        // The bytes run over 1 to 255 and are never zero, because decryption ends the text at a
        // zero byte. Lengths 1 to 33 cover partial and full blocks on both sides of 8, 16, 24 and
        // 32.
        for (int i = 0; i < n; ++i) text.push_back(char(1 + (i * 37) % 255));
        RtString hex = encrypt_to_hex(key, qx_test::string_of_bytes(text));
        EXPECT_EQ(hex.length, 2 * blowfish_padded_length(n)) << n;
        for (int32_t i = 0; i < hex.length; ++i) {
            char c = hex.text[i];
            EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) << n;
        }
        EXPECT_EQ(qx_test::bytes_of(decrypt_from_hex(key, hex)), text) << n;
    }
    EXPECT_EQ(encrypt_to_hex(key, RtString("sixteen bytes!!!")).length, 32);
    EXPECT_EQ(encrypt_to_hex(key, RtString("seventeen bytes!!")).length, 48);
}

// Decryption writes to its hex argument, so a caller that still needs the original spelling has to
// keep a copy. The table pairs the text before the call with the text expected in the same string
// afterwards.
TEST(CipherTest, DecryptReadsUpperCaseAndLowerCasesTheArgument) {
    const RtString key("gr1d!");
    struct Case {
        std::string hex, after;
    };
    const Case cases[] = {
        {"E565BE51B2D971556845EF1CA12DD3FE", "e565be51b2d971556845ef1ca12dd3fe"},
        {"e565BE51b2d971556845EF1CA12DD3fe", "e565be51b2d971556845ef1ca12dd3fe"},
        // Only 'A' to 'Z' change, bytes past a zero byte and above 127 included.
        {std::string("AZ\0Q\xC9g", 6), std::string("az\0q\xC9g", 6)},
        {"", ""},
    };
    for (const Case& c : cases) {
        RtString hex = qx_test::string_of_bytes(c.hex);
        RtString plain = decrypt_from_hex(key, hex);
        EXPECT_EQ(qx_test::bytes_of(hex), c.after) << c.hex;
        EXPECT_EQ(hex.length, int32_t(c.after.size()));
        // The 32-digit cases are the same ciphertext in different letter cases and must give the
        // same message; for the others just the change to the argument is checked.
        if (c.hex.size() == 32) {
            EXPECT_EQ(qx_test::bytes_of(plain), "Hello, Gridmaven");
        }
    }
    RtString empty;
    EXPECT_EQ(decrypt_from_hex(key, empty).length, 0);
    EXPECT_EQ(empty.text, string_empty_buffer);  // the shared empty text is never written
}

TEST(CipherTest, DecryptStopsAtAZeroByte) {
    const RtString key("k");
    // Encryption covers all nine bytes, padded to 16 and so 32 digits, but decryption cuts the
    // result at the zero after "abc". Binary data with zero bytes therefore does not survive the
    // round trip.
    RtString hex = encrypt_to_hex(key, qx_test::string_of_bytes(std::string("abc\0defgh", 9)));
    EXPECT_EQ(hex.length, 32);
    RtString back = decrypt_from_hex(key, hex);
    EXPECT_EQ(back.length, 3);
    EXPECT_EQ(qx_test::bytes_of(back), "abc");
}

TEST(CipherTest, MalformedHex) {
    const RtString key("Quarnix-key-16by");
    struct Case { std::string hex, plain_hex; };
    // An odd last digit is dropped: "89abcdef0" gives the same result as "89abcdef". Malformed
    // input still yields bytes instead of an error, so a caller cannot tell bad hex from the
    // result.
    const Case cases[] = {
        {"", ""},
        {"a", ""},                                  // one character: no byte at all
        {"89abcdef0", "f197320c23891175"},          // b = 4, m = 8: one block, zero filled
        {"89abcdef", "f197320c23891175"},
        {"ABCDEF012345678901", "c32da2a3952c0bfb162a"},  // b = 9, m = 10: cut at byte 10
        {"zz", "209d"},                             // not validated
        {"\xe9\xe9", "f419"},                       // bytes above 127 count as negative
    };
    for (const Case& c : cases) {
        RtString hex = qx_test::string_of_bytes(c.hex);
        RtString plain = decrypt_from_hex(key, hex);
        std::string got;
        static const char digits[] = "0123456789abcdef";
        for (int32_t i = 0; i < plain.length; ++i) {
            // The conversion to uint8_t matters where char is signed: a byte above 127 would
            // otherwise shift to a negative index into digits.
            uint8_t b = uint8_t(plain.text[i]);
            got.push_back(digits[b >> 4]);
            got.push_back(digits[b & 15]);
        }
        EXPECT_EQ(got, c.plain_hex) << c.hex;
    }
}

TEST(CipherTest, EmptyKeyIsUsable) {
    const RtString empty;
    RtString hex = encrypt_to_hex(empty, RtString("no key"));
    EXPECT_EQ(hex.length, 16);
    EXPECT_EQ(qx_test::bytes_of(decrypt_from_hex(empty, hex)), "no key");
    // No key bytes mix in, the same as a key of zero bytes.
    EXPECT_EQ(qx_test::bytes_of(hex), qx_test::bytes_of(encrypt_to_hex(qx_test::string_of_bytes(std::string(1, '\0')),
                                                 RtString("no key"))));
}

}  // namespace

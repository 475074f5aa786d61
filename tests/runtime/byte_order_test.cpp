// Little-endian field loads and stores: fixed byte patterns both ways, and the neighbours of a
// field left untouched by a store.
#include "runtime/byte_order.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Case offsets start the fields on odd as well as even bytes of one shared pattern, so the loads
// and stores must not rely on alignment. Offset 1 covers 80 FE 7F 00, which gives 0xFE80 as 16
// bits and 0x007FFE80 as 32.
TEST(ByteOrder, IntegerFieldsReadAndWriteLeastSignificantByteFirst) {
    const uint8_t bytes[8] = {0x01, 0x80, 0xFE, 0x7F, 0x00, 0xFF, 0x10, 0xC3};
    struct Case {
        int offset;
        uint16_t le16;
        uint32_t le32;
    };
    const Case cases[] = {
        {0, 0x8001, 0x7FFE8001u},
        {1, 0xFE80, 0x007FFE80u},
        {2, 0x7FFE, 0xFF007FFEu},
        {4, 0xFF00, 0xC310FF00u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        EXPECT_EQ(load_le16(bytes + c.offset), c.le16);
        EXPECT_EQ(load_le32(bytes + c.offset), c.le32);
        // Six bytes leave one guard byte on either side of a four-byte field at index 1. After the
        // 16-bit store the guards are out[0] and out[3]; after the 32-bit store they are out[0]
        // and out[5].
        uint8_t out[6];
        std::memset(out, 0xAA, sizeof out);
        store_le16(out + 1, c.le16);
        EXPECT_EQ(0, std::memcmp(out + 1, bytes + c.offset, 2));
        EXPECT_EQ(out[0], 0xAA);
        EXPECT_EQ(out[3], 0xAA);
        // Refilled so that the comparison sees nothing left over from the 16-bit store.
        std::memset(out, 0xAA, sizeof out);
        store_le32(out + 1, c.le32);
        EXPECT_EQ(0, std::memcmp(out + 1, bytes + c.offset, 4));
        EXPECT_EQ(out[0], 0xAA);
        EXPECT_EQ(out[5], 0xAA);
    }
    EXPECT_EQ(load_le64(bytes), 0xC310FF007FFE8001ull);
    uint8_t out64[8];
    store_le64(out64, 0xC310FF007FFE8001ull);
    EXPECT_EQ(0, std::memcmp(out64, bytes, 8));
    // A sign bit in the top byte survives the round trip through a signed field.
    EXPECT_EQ(static_cast<int32_t>(load_le32(bytes + 4)), -1022296320);
}

TEST(ByteOrder, FloatingFieldsCarryTheirBitPatterns) {
    struct Case {
        double value;
        uint8_t as_float[4];
        uint8_t as_double[8];
    };
    // The values are exact in float, so equality needs no tolerance. -2.5 is 0xC0200000 as a float
    // and 0xC004000000000000 as a double.
    const Case cases[] = {
        {1.0, {0x00, 0x00, 0x80, 0x3F}, {0, 0, 0, 0, 0, 0, 0xF0, 0x3F}},
        {-2.5, {0x00, 0x00, 0x20, 0xC0}, {0, 0, 0, 0, 0, 0, 0x04, 0xC0}},
        {0.0, {0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(load_le_float(c.as_float), float(c.value));
        EXPECT_EQ(load_le_double(c.as_double), c.value);
        uint8_t f[4], d[8];
        store_le_float(f, float(c.value));
        store_le_double(d, c.value);
        // Comparing bytes also pins the sign of zero, since 0.0 == -0.0 would pass a value check.
        EXPECT_EQ(0, std::memcmp(f, c.as_float, 4));
        EXPECT_EQ(0, std::memcmp(d, c.as_double, 8));
    }
}

}  // namespace

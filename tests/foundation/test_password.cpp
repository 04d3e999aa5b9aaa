/*
 * Tests XorBuffer, which XORs each byte of a buffer with a one-byte key, so applying it twice with
 * the same key restores the data.
 */
#include "foundation/password.h"

#include <gtest/gtest.h>

TEST(XorBuffer, ScramblesAndRestoresWithTheSameKey) {
    QByteArray data("Zorvalin \x00\xff", 11);
    QByteArray copy = data;
    XorBuffer(copy, DictionaryKey);
    EXPECT_NE(copy, data);
    // Each byte, including NUL and 0xFF, must equal its original XORed with the key.
    for (int i = 0; i < data.size(); ++i) EXPECT_EQ(quint8(copy[i]), quint8(data[i]) ^ DictionaryKey);
    XorBuffer(copy, DictionaryKey);
    EXPECT_EQ(copy, data);
}

TEST(XorBuffer, NonPositiveLengthChangesNothing) {
    QByteArray data("abc");
    // A zero or negative length must leave the buffer untouched.
    XorBuffer(data.data(), 0, 0x55);
    XorBuffer(data.data(), -3, 0x55);
    EXPECT_EQ(data, QByteArray("abc"));
}

TEST(XorBuffer, KeysAreNonZeroAndDistinct) {
    // A zero key would let a forgotten descramble pass unnoticed.
    EXPECT_NE(DictionaryKey, 0);
    // The keys must differ, so data scrambled with one cannot be read back with the other.
    EXPECT_NE(LangFileKey, 0);
    EXPECT_NE(DictionaryKey, LangFileKey);
}

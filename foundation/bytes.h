#pragma once
// Explicit little- and big-endian field access for the binary file formats: no struct casts.
#include <QByteArray>
#include <cstdint>
#include <cstring>

namespace bytes {

inline std::uint8_t u8(const char* p) { return static_cast<std::uint8_t>(*p); }
inline std::uint16_t le16(const char* p) {
    return std::uint16_t(u8(p) | (u8(p + 1) << 8));
}
inline std::uint32_t le32(const char* p) {
    return std::uint32_t(u8(p)) | (std::uint32_t(u8(p + 1)) << 8) | (std::uint32_t(u8(p + 2)) << 16) |
           (std::uint32_t(u8(p + 3)) << 24);
}
inline std::int32_t le32s(const char* p) { return static_cast<std::int32_t>(le32(p)); }
inline std::uint64_t le64(const char* p) { return std::uint64_t(le32(p)) | (std::uint64_t(le32(p + 4)) << 32); }
inline std::int64_t le64s(const char* p) { return static_cast<std::int64_t>(le64(p)); }
inline double leDouble(const char* p) {
    std::uint64_t v = le64(p);
    double d;
    std::memcpy(&d, &v, sizeof d);
    return d;
}
inline std::uint32_t be32(const char* p) {
    return (std::uint32_t(u8(p)) << 24) | (std::uint32_t(u8(p + 1)) << 16) | (std::uint32_t(u8(p + 2)) << 8) |
           std::uint32_t(u8(p + 3));
}

inline void putLe16(char* p, std::uint16_t v) {
    p[0] = char(v & 0xFF);
    p[1] = char(v >> 8);
}
inline void putLe32(char* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = char((v >> (8 * i)) & 0xFF);
}
inline void putLe64(char* p, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) p[i] = char((v >> (8 * i)) & 0xFF);
}
inline void putLeDouble(char* p, double d) {
    std::uint64_t v;
    std::memcpy(&v, &d, sizeof v);
    putLe64(p, v);
}
inline void putBe32(char* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = char((v >> (8 * (3 - i))) & 0xFF);
}

// Length-prefixed 8-bit string of at most n characters in a field of n + 1 bytes.
// The length byte is clamped to the field.
inline QByteArray shortString(const char* field, int n) {
    int len = u8(field);
    if (len > n) len = n;
    return QByteArray(field + 1, len);
}
// Writes a length-prefixed string into a field of n + 1 bytes (zero-filled); false when it does not fit.
inline bool putShortString(char* field, int n, const QByteArray& s) {
    if (s.size() > n) return false;
    std::memset(field, 0, size_t(n) + 1);
    field[0] = char(s.size());
    std::memcpy(field + 1, s.constData(), size_t(s.size()));
    return true;
}

} // namespace bytes

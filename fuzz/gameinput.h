#pragma once
// The input of the game-file fuzz target: the four game files of a program folder, descrambled,
// each of the first three after its length (16 bits, little-endian) and the last taking the
// rest. The target scrambles them again as it writes them; the fuzzer so works on the records
// and pictures as the game sees them. Cut lengths are cut to what is left.
#include <QByteArray>
#include <QString>

#include <algorithm>
#include <array>
#include <cstdint>

namespace fuzzgame {

// The files in input order, below the program folder.
inline const std::array<QString, 4> FileNames = {
    QStringLiteral("GAME/nobase.IDX"), QStringLiteral("GAME/nobase.NOB"), QStringLiteral("GAME/bkbase.IDX"),
    QStringLiteral("GAME/bkbase.BOB")};
using Files = std::array<QByteArray, 4>;

inline QByteArray Pack(const Files& files) {
    QByteArray input;
    for (size_t k = 0; k < files.size(); ++k) {
        const QByteArray file = files[k].left(0xFFFF);
        if (k + 1 < files.size()) input.append(char(file.size() & 0xFF)).append(char(file.size() >> 8));
        input += file;
    }
    return input;
}

inline Files Unpack(const std::uint8_t* data, std::size_t size) {
    Files files;
    std::size_t at = 0;
    for (size_t k = 0; k < files.size(); ++k) {
        std::size_t n = size - at;
        if (k + 1 < files.size()) {
            n = at + 2 <= size ? std::size_t(data[at]) | (std::size_t(data[at + 1]) << 8) : 0;
            at = std::min(at + 2, size);
            n = std::min(n, size - at);
        }
        files[k] = QByteArray(reinterpret_cast<const char*>(data + at), qsizetype(n));
        at += n;
    }
    return files;
}

} // namespace fuzzgame

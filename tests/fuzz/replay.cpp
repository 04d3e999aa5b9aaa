// Feeds every file of a fuzz target's saved corpus to the target: each must be handled without a crash
// (the sanitizers of the test build report any fault).
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

TEST(FuzzCorpus, EveryInputIsHandled) {
    QDir dir(QStringLiteral(ZORV_CORPUS_DIR));
    const auto files = dir.entryInfoList(QDir::Files, QDir::Name);
    for (const auto& info : files) {
        SCOPED_TRACE(info.fileName().toStdString());
        QFile f(info.filePath());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray data = f.readAll();
        LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(data.constData()), size_t(data.size()));
    }
    // An empty input is always part of the replay.
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(""), 0);
}

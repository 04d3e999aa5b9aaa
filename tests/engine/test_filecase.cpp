// Case-insensitive lookup of data files, and where written files go.
#include "engine/filecase.h"
#include "engine/vocldata.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

void touch(const QString& path) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}

TEST(FileCase, ResolvesEveryComponentIgnoringCase) {
    QTemporaryDir tmp;
    const QString root = tmp.path() + "/";
    QDir(root).mkpath("Dict/Index");
    touch(root + "Dict/VCL_EA.WIF");
    touch(root + "Dict/Index/a.tib");
    touch(root + "groups.dgi");
    struct Case {
        const char* asked;
        const char* found;
    } cases[] = {
        {"DICT/vcl_ea.wif", "Dict/VCL_EA.WIF"},
        {"dict/index/A.TIB", "Dict/Index/a.tib"},
        {"groups.dgi", "groups.dgi"},
        {"GROUPS.DGI", "groups.dgi"},
        {"DICT/", "Dict/"},
        {"DICT/missing.wif", "DICT/missing.wif"}, // nothing matches: the name as asked
        {"nothing/vcl_ea.wif", "nothing/vcl_ea.wif"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(filecase::ResolveFileCase(root + c.asked), root + c.found) << c.asked;
    EXPECT_EQ(filecase::ResolveFileCase(QString()), QString());
}

TEST(FileCase, AnExactMatchWins) {
    QTemporaryDir tmp;
    const QString root = tmp.path() + "/";
    touch(root + "a.npl");
    touch(root + "A.npl");
    EXPECT_EQ(filecase::ResolveFileCase(root + "A.npl"), root + "A.npl");
    EXPECT_EQ(filecase::ResolveFileCase(root + "a.npl"), root + "a.npl");
}

TEST(FileCase, WrittenFilesKeepTheirNameOrReplaceTheExistingOne) {
    QTemporaryDir tmp;
    const QString root = tmp.path() + "/";
    QDir(root).mkpath("notepads");
    touch(root + "notepads/VCL_EA.NPL");
    // An existing file of another case is replaced under its own name.
    EXPECT_EQ(WritablePath(root + "NOTEPADS/vcl_ea.npl"), root + "notepads/VCL_EA.NPL");
    // A new file keeps the name it is given, in the existing folder.
    EXPECT_EQ(WritablePath(root + "NOTEPADS/vcl_ae.npl"), root + "notepads/vcl_ae.npl");
    EXPECT_EQ(WritablePath(root + "groups.dgi"), root + "groups.dgi");
}

} // namespace

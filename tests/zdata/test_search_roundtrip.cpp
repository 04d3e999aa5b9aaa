// The full-text search over the shipped dictionary sources: every word the index holds is found
// as a user types it, as it appears and in lower case, in whichever indexed style it stands.
#include "engine/articles.h"
#include "engine/idxbuild.h"
#include "engine/idxsearch.h"
#include "engine/idxtokens.h"
#include "foundation/codepages.h"
#include "tests/engine/indexfixture.h"
#include "tests/zdata/zdatatest.h"
#include "tools/zdata/formats.h"

#include <QDir>

#include <map>
#include <set>
#include <tuple>

namespace {

struct Place {
    int part;
    int entry;
    bool operator<(const Place& o) const { return std::tie(part, entry) < std::tie(o.part, o.entry); }
};

// Words as shown, each with the code page of its style, to the entries that hold them.
using WordPlaces = std::map<std::pair<QString, int>, std::set<Place>>;

// The word a user types for a word shown in a style of code page `cp`, in lower case: the
// Azerbaijani dotted and dotless i keep their own small letters.
QString typedLower(const QString& word, int cp) {
    QString out = word;
    for (QChar& c : out) {
        if (cp == 1254 && c == QLatin1Char('I'))
            c = QChar(0x0131);
        else
            c = QChar(QChar::toLower(c.unicode()));
    }
    return out;
}

// A dictionary written into a fresh program folder with an index for each of its parts.
class IndexedDictionary {
public:
    explicit IndexedDictionary(const zdata::CompiledDictionary& d) : dict_(d) {
        QString error;
        EXPECT_TRUE(zdata::writeDictionary(d, folder_.dict(), &error)) << error.toStdString();
        for (const auto& part : d.parts) {
            IndexBuildRequest r = partIndexRequest(folder_, d, part.header.PartId);
            IndexProgress progress;
            std::atomic<bool> cancel{false};
            EXPECT_EQ(BuildPartIndex(r, progress, cancel).Status, IndexBuildStatus::Done);
            EXPECT_EQ(InspectIndexFiles(r.Job.IndexFile, r.Job.PartId), IndexFilesState::Whole);
            files_.push_back({r.Job.IndexFile, r.Job.PartId, std::int32_t(r.Articles.size())});
            requests_.push_back(std::move(r));
        }
    }

    // Every indexed word as it appears in its article (the bytes of the token in the code page
    // of its style, brackets dropped), with the entries that hold it and that code page.
    void words(WordPlaces& out) const {
        for (std::size_t p = 0; p < requests_.size(); ++p) {
            const IndexBuildRequest& r = requests_[p];
            const auto& articles = dict_.parts[qsizetype(p)].articles;
            ArticleTokenizer t(r);
            IndexingInternalRecord job = r.Job;
            t.BeginDictionary(job);
            IndexWordInfo w;
            while (t.NextIndexWord(job, w)) {
                const SubVoclEntryRecord& st = t.TokenizerState();
                // A bracketed word comes first with its brackets, from the article as stored; its
                // outer form then stands in the tokenizer's text.
                QByteArray raw = st.Position == w.TokenStart
                                     ? articles[w.EntryOrdinal - 1].mid(w.TokenStart - 1, w.TokenLength)
                                     : st.Text.mid(w.TokenStart - 1, w.TokenLength);
                raw.replace('(', QByteArray()).replace(')', QByteArray());
                const int cp = st.LCID == 0 ? 0 : st.CodePage;
                const QString shown = DecodeText(raw, std::uint16_t(cp));
                // Only what can be typed as one word: brackets may hold spaces or line ends.
                if (SplitWords(shown, false) != QStringList{shown}) continue;
                out[{shown, cp}].insert({w.PartId, w.EntryOrdinal});
            }
        }
    }

    // The entries that a search of `text` finds.
    std::set<Place> search(const QString& text) const {
        SearchRequest r;
        r.SearchText = text;
        r.SearchWords = SplitWords(text, true);
        r.SearchIndexFiles = files_;
        r.DictionaryCodePage = dict_.descriptor.CodePage;
        r.PartCodePage = PartCodePageOfLCID(dict_.parts.front().header.PartLCID);
        SearchProgress progress;
        std::atomic<bool> cancel{false};
        std::set<Place> found;
        for (const SearchResultRecord& result : RunSearch(r, progress, cancel).Results)
            found.insert({result.PartId, result.Hits.front().EntryOrdinal});
        return found;
    }

private:
    testsupport::ProgramFolder folder_;
    const zdata::CompiledDictionary& dict_;
    std::vector<SearchIndexFile> files_;
    std::vector<IndexBuildRequest> requests_;
};

// Searches every word as shown and in lower case; the failures, at most a few of them.
QStringList missed(const IndexedDictionary& d, const WordPlaces& words, int* searched) {
    QStringList out;
    for (const auto& [key, places] : words) {
        const auto& [shown, cp] = key;
        for (const QString& typed : {shown, typedLower(shown, cp)}) {
            ++*searched;
            const std::set<Place> found = d.search(typed);
            for (const Place& p : places)
                if (!found.count(p)) {
                    if (out.size() < 20)
                        out << QStringLiteral("\"%1\" (code page %2) not found in part %3 entry %4")
                                   .arg(typed)
                                   .arg(cp)
                                   .arg(p.part)
                                   .arg(p.entry);
                    break;
                }
        }
    }
    return out;
}

std::vector<std::pair<QString, zdata::CompiledDictionary>> shippedDictionaries() {
    std::vector<std::pair<QString, zdata::CompiledDictionary>> out;
    const QDir data(QStringLiteral(ZORV_SOURCE_DIR "/data/dict"));
    for (const QString& file : data.entryList({QStringLiteral("*.txt")}, QDir::Files)) {
        const auto r = zdatatest::compile(zdatatest::readAll(data.filePath(file)), data.path(), true);
        EXPECT_TRUE(r.ok) << file.toStdString() << r.text().toStdString();
        if (r.ok) out.emplace_back(file, r.dict);
    }
    return out;
}

TEST(SearchRoundTrip, EveryWordOfTheShippedDictionariesIsFound) {
    for (const auto& [file, dict] : shippedDictionaries()) {
        SCOPED_TRACE(file.toStdString());
        const IndexedDictionary indexed(dict);
        WordPlaces words;
        indexed.words(words);
        EXPECT_GT(words.size(), 50u);
        int searched = 0;
        const QStringList failures = missed(indexed, words, &searched);
        EXPECT_TRUE(failures.isEmpty()) << failures.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(searched, int(2 * words.size()));
    }
}

// The same words set in each style the dictionary indexes whose code page a query is folded in
// (the dictionary's and its first part's): one entry per style, each holding every word of the
// dictionary that the style's code page can hold.
TEST(SearchRoundTrip, TheShippedWordsAreFoundInEveryIndexedStyle) {
    for (const auto& [file, dict] : shippedDictionaries()) {
        SCOPED_TRACE(file.toStdString());
        WordPlaces shipped;
        IndexedDictionary(dict).words(shipped);
        std::set<QString> vocabulary;
        for (const auto& entry : shipped)
            vocabulary.insert(entry.first.first);

        const auto& roles = dict.descriptor.RoleStyles;
        const std::int32_t lcid = dict.parts.front().header.PartLCID;
        const std::set<int> queryCodePages{dict.descriptor.CodePage, PartCodePageOfLCID(lcid)};
        QByteArray source = "%dictionary\nnumber = 1\nbase = styles\ncodepage = " +
                            QByteArray::number(dict.descriptor.CodePage) + "\nroles =";
        for (int role : roles)
            source += ' ' + QByteArray::number(role);
        source += "\n%part 0\nlcid = " + QByteArray::number(lcid) + "\ncaption = Üslublar\n";
        WordPlaces words;
        int entry = 0; // one per indexed style
        for (int s = 0; s < ArticleStyleCount; ++s) {
            const ArticleStyle& style = DefaultArticleStyles()[size_t(s)];
            if (style.StyleLCID == 0 || !queryCodePages.count(style.CodePage)) continue;
            if (s == roles[2] || s == roles[3] || s == roles[5] || s == roles[6]) continue;
            ++entry;
            const QByteArray tag = "{s" + QByteArray::number(s) + "}";
            // Headwords in the order of the styles: entry ordinals follow them.
            const QByteArray head = "s" + QByteArray::number(s).rightJustified(2, '0');
            source += "@ " + head + "\n" + tag + head;
            int n = 0;
            for (const QString& w : vocabulary) {
                if (DecodeText(WideToAnsiCP(w, style.CodePage), std::uint16_t(style.CodePage)) != w) continue;
                source += (n++ % 16 ? QByteArray(" ") : "\n" + tag) + w.toUtf8().replace("{", "{{");
                words[{w, style.CodePage}].insert({0, entry});
            }
            source += "\n";
        }
        EXPECT_GT(entry, 0);
        const auto r = zdatatest::compile(source);
        ASSERT_TRUE(r.ok) << r.text().toStdString();
        const IndexedDictionary indexed(r.dict);
        int searched = 0;
        const QStringList failures = missed(indexed, words, &searched);
        EXPECT_TRUE(failures.isEmpty()) << failures.join(QLatin1Char('\n')).toStdString();
        EXPECT_GT(searched, 0);
    }
}

} // namespace

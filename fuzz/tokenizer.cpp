// Fuzz target: the index tokenizer over arbitrary article bytes, and the fold of index words.
#include "engine/idxtokens.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray article(reinterpret_cast<const char*>(data), qsizetype(size));
    SubVoclEntryRecord st;
    st.Text = article;
    st.Position = 1;
    st.Line = 1;
    std::uint8_t flag = 0;
    QString word;
    std::int32_t start = 0, length = 0;
    std::size_t words = 0;
    while (NextToken(st, flag, word, start, length)) {
        // Every word lies inside the article, the article keeps its length, and the scan moves on
        // (a bracketed word is returned at most twice from one start).
        if (start < 1 || length < 1 || std::size_t(start) + std::size_t(length) - 1 > size) __builtin_trap();
        if (std::size_t(st.Text.size()) != size) __builtin_trap();
        if (flag > 1) __builtin_trap();
        if (word.size() > length) __builtin_trap();
        if (++words > 2 * size + 2) __builtin_trap();
    }
    if (st.Position <= st.Text.size()) __builtin_trap();

    // The fold keeps one unit per byte whatever the code page.
    const QByteArray head = article.left(64);
    for (std::int32_t cp : {0, 1250, 1251, 1252, 1254})
        if (FoldIndexWord(head, cp).size() != head.size()) __builtin_trap();
    return 0;
}

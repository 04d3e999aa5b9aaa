#pragma once
// Records of a full-text search result. The search fills them; the search-result list and the
// highlighting of hits read them.
#include <cstdint>
#include <vector>

// One hit (14 bytes in the search's buffers).
struct OneIdxRecord {
    std::int32_t EntryOrdinal = 0; // 1-based number of the entry within its part
    std::int32_t TokenStart = 0;   // after expansion: 1-based byte position in the article
    std::int32_t RunCount = 0;     // occurrences in the run the hit came from (also past 65535)
    std::uint8_t PartId = 0;
    std::uint8_t FirstLineFlag = 0; // 0 on the headword line
    std::uint16_t TokenLength = 0;  // byte length in the article
};
using DynOneIdxRecordArray = std::vector<OneIdxRecord>;

// The result for one matching entry of one index file.
struct SearchResultRecord {
    std::int32_t IndexFileNumber = 0;  // 1-based position of the index file in the searched list
    std::int32_t WordCountPlusOne = 0; // number of query words plus one
    std::int32_t PartId = 0;           // the part's id (set by the search thread)
    DynOneIdxRecordArray Hits;         // all share the entry's ordinal and part
};
using SearchResultsArray = std::vector<SearchResultRecord>;

#include "engine/fsorting.h"

#include "foundation/RawFiles.h"

#include <QFile>

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>
#include <sys/mman.h>

namespace fsorting {

std::uint8_t CompareRecordKeys(const unsigned char* first, const unsigned char* second, int keyLength,
                               bool descending) {
    if (keyLength <= 0) return Same;
    const int c = std::memcmp(first, second, size_t(keyLength));
    if (c == 0) return Same;
    const bool firstSmaller = c < 0;
    return (firstSmaller != descending) ? Before : After;
}

void ShellSortChunk(std::vector<std::uint32_t>& numbers, const unsigned char* base, int recordLength,
                    int keyLength, bool descending) {
    const std::size_t n = numbers.size();
    std::size_t gap = n / 2;
    const size_t len = size_t(recordLength);
    while (gap >= 1) {
        bool swapped = false;
        for (std::size_t i = 0; i + gap < n; ++i) {
            const unsigned char* a = base + size_t(numbers[i]) * len;
            const unsigned char* b = base + size_t(numbers[i + gap]) * len;
            if (CompareRecordKeys(a, b, keyLength, descending) == After) {
                std::swap(numbers[i], numbers[i + gap]);
                swapped = true;
            }
        }
        if (!swapped) gap /= 2;
    }
}

namespace {

// A large working buffer. Mapped with a hint for huge pages: first touching many small pages costs
// far more than the sort itself on some systems, and the sort touches all of its memory once.
template <class T> class BigArray {
public:
    BigArray() = default;
    explicit BigArray(std::size_t n) { reset(n); }
    BigArray(const BigArray&) = delete;
    BigArray& operator=(const BigArray&) = delete;
    ~BigArray() { release(); }

    void reset(std::size_t n) {
        release();
        if (n == 0) return;
        if (n * sizeof(T) < Huge) {
            // Small buffers stay small.
            data_ = static_cast<T*>(::operator new(n * sizeof(T)));
            size_ = n;
            return;
        }
        bytes_ = (n * sizeof(T) + Huge - 1) / Huge * Huge;
        void* p = ::mmap(nullptr, bytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) {
            bytes_ = 0;
            throw std::bad_alloc();
        }
        ::madvise(p, bytes_, MADV_HUGEPAGE);
        data_ = static_cast<T*>(p);
        size_ = n;
    }
    T* get() const { return data_; }
    T& operator[](std::size_t i) const { return data_[i]; }
    std::size_t size() const { return size_; }

private:
    static constexpr std::size_t Huge = std::size_t(2) << 20;
    void release() {
        if (data_ && bytes_)
            ::munmap(data_, bytes_);
        else if (data_)
            ::operator delete(data_);
        data_ = nullptr;
        size_ = bytes_ = 0;
    }
    T* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t bytes_ = 0;
};

// Where sorted records go: a run file, the result file or the caller's sink. Records are gathered
// in a buffer and handed on a block at a time.
class RecordOutput {
public:
    RecordOutput(std::size_t bufferBytes, int recordLength)
        : len_(size_t(recordLength)), cap_(std::max<std::size_t>(1, bufferBytes / len_) * len_), buf_(cap_) {}
    virtual ~RecordOutput() = default;
    RecordOutput(const RecordOutput&) = delete;
    RecordOutput& operator=(const RecordOutput&) = delete;

    bool put(const unsigned char* record) {
        if (fill_ + len_ > cap_ && !flush()) return false;
        std::memcpy(buf_.get() + fill_, record, len_);
        fill_ += len_;
        return true;
    }
    bool flush() {
        if (fill_ == 0) return true;
        if (!deliver(buf_.get(), fill_)) return false;
        written_ += std::int64_t(fill_);
        fill_ = 0;
        return true;
    }
    // Delivers what is buffered and ends the output.
    virtual bool finish() { return flush(); }
    std::int64_t written() const { return written_ + std::int64_t(fill_); }
    std::size_t bufferBytes() const { return cap_; }

protected:
    virtual bool deliver(const unsigned char* data, std::size_t bytes) = 0;
    void restart() {
        fill_ = 0;
        written_ = 0;
    }

    std::size_t len_;

private:
    std::size_t cap_;
    BigArray<unsigned char> buf_;
    std::size_t fill_ = 0;
    std::int64_t written_ = 0;
};

class FileOutput : public RecordOutput {
public:
    using RecordOutput::RecordOutput;
    bool open(const QString& name) {
        restart();
        return file_.create(name);
    }
    bool finish() override {
        const bool ok = flush();
        return file_.close() && ok;
    }

private:
    bool deliver(const unsigned char* data, std::size_t bytes) override { return file_.write(data, bytes); }
    RawFile file_;
};

class SinkOutput : public RecordOutput {
public:
    SinkOutput(std::size_t bufferBytes, int recordLength, const SortedRecordSink& sink)
        : RecordOutput(bufferBytes, recordLength), sink_(sink) {}

private:
    bool deliver(const unsigned char* data, std::size_t bytes) override { return sink_(data, bytes / len_); }
    const SortedRecordSink& sink_;
};

// Buffered record input from one run: a whole file, or a region of one.
class RunReader {
public:
    RunReader(std::size_t bufferBytes, int recordLength)
        : len_(size_t(recordLength)), cap_(std::max<std::size_t>(1, bufferBytes / len_) * len_), buf_(cap_) {}
    bool open(const QString& name, std::int64_t offset, std::int64_t bytes) {
        pos_ = 0;
        avail_ = 0;
        left_ = bytes;
        if (!file_.openRead(name)) return false;
        return offset == 0 || file_.seek(offset);
    }
    // Moves to the next record; false at the end of the run or on a failure (see failed()).
    bool next() {
        pos_ += current_ ? len_ : 0;
        current_ = nullptr;
        if (pos_ + len_ > avail_) {
            const std::size_t want = size_t(std::min<std::int64_t>(left_, std::int64_t(cap_))) / len_ * len_;
            if (want == 0) return false;
            const std::int64_t got = file_.read(buf_.get(), want);
            if (got < std::int64_t(want)) {
                failed_ = true; // a run is never shorter than its records
                return false;
            }
            left_ -= got;
            avail_ = want;
            pos_ = 0;
        }
        current_ = buf_.get() + pos_;
        return true;
    }
    const unsigned char* current() const { return current_; }
    bool failed() const { return failed_; }
    void close() { file_.close(); }

private:
    RawFile file_;
    std::size_t len_;
    std::size_t cap_;
    BigArray<unsigned char> buf_;
    std::size_t pos_ = 0;
    std::size_t avail_ = 0;
    std::int64_t left_ = 0;
    bool failed_ = false;
    const unsigned char* current_ = nullptr;
};

// The first eight key bytes as a big-endian number, so that one integer comparison decides most pairs.
inline std::uint64_t keyPrefix(const unsigned char* rec, int keyLength) {
    std::uint64_t v = 0;
    const int n = std::min(keyLength, 8);
    for (int i = 0; i < n; ++i)
        v |= std::uint64_t(rec[i]) << (56 - 8 * i);
    return v;
}

struct KeyOrder {
    int keyLength;
    bool descending;
    // <0, 0, >0 as the records compare in the sort's direction.
    int compare(std::uint64_t pa, const unsigned char* a, std::uint64_t pb, const unsigned char* b) const {
        int c;
        if (pa != pb)
            c = pa < pb ? -1 : 1;
        else if (keyLength > 8)
            c = std::memcmp(a + 8, b + 8, size_t(keyLength - 8));
        else
            c = 0;
        return descending ? -c : c;
    }
};

// Stable k-way merge of runs by a loser tree: of equal keys the lower-numbered input goes first.
class Merger {
public:
    Merger(std::vector<RunReader*> inputs, const KeyOrder& order)
        : in_(std::move(inputs)), order_(order), k_(in_.size()), tree_(k_), prefix_(k_), live_(k_) {}

    // Prepares the inputs (each already opened, nothing read yet).
    bool start() {
        for (std::size_t i = 0; i < k_; ++i) {
            live_[i] = in_[i]->next();
            if (in_[i]->failed()) return false;
            if (live_[i]) prefix_[i] = keyPrefix(in_[i]->current(), order_.keyLength);
        }
        // Build: tree_[0] is the winner, tree_[1..k-1] hold the losers of the inner matches.
        std::vector<std::size_t> winners(2 * k_);
        for (std::size_t i = 0; i < k_; ++i)
            winners[k_ + i] = i;
        for (std::size_t node = k_ - 1; node >= 1; --node) {
            const std::size_t a = winners[2 * node], b = winners[2 * node + 1];
            if (beats(a, b)) {
                winners[node] = a;
                tree_[node] = b;
            } else {
                winners[node] = b;
                tree_[node] = a;
            }
        }
        tree_[0] = k_ == 1 ? 0 : winners[1];
        return true;
    }
    // The input holding the next record, or -1 when all are used up.
    std::ptrdiff_t winner() const { return live_[tree_[0]] ? std::ptrdiff_t(tree_[0]) : -1; }
    // Advances the winner; false on a read failure.
    bool advance() {
        std::size_t w = tree_[0];
        live_[w] = in_[w]->next();
        if (in_[w]->failed()) return false;
        if (live_[w]) prefix_[w] = keyPrefix(in_[w]->current(), order_.keyLength);
        for (std::size_t node = (w + k_) / 2; node >= 1; node /= 2) {
            if (beats(tree_[node], w)) std::swap(tree_[node], w);
        }
        tree_[0] = w;
        return true;
    }
    const unsigned char* current(std::size_t i) const { return in_[i]->current(); }

private:
    bool beats(std::size_t a, std::size_t b) const {
        if (!live_[a]) return false;
        if (!live_[b]) return true;
        const int c = order_.compare(prefix_[a], in_[a]->current(), prefix_[b], in_[b]->current());
        if (c != 0) return c < 0;
        return a < b;
    }

    std::vector<RunReader*> in_;
    KeyOrder order_;
    std::size_t k_;
    std::vector<std::size_t> tree_;
    std::vector<std::uint64_t> prefix_;
    std::vector<char> live_;
};

struct SortEntry {
    std::uint64_t prefix;
    std::uint32_t index;
};

} // namespace

QString FileSorter::RunFileName(const QString& fileName, std::int64_t n) {
    if (n <= 0) return fileName + QStringLiteral(".sort_buf.xxx");
    QString digits = QString::number(n);
    if (digits.size() < 3) digits = QString(3 - digits.size(), QLatin1Char('0')) + digits;
    return fileName + QStringLiteral(".sort_buf.") + digits;
}

bool FileSorter::IsRunFileName(const QString& fileName, const QString& name, Qt::CaseSensitivity cs) {
    const QString prefix = RunFileName(fileName, 1).chopped(3);
    if (name.size() <= prefix.size() || !name.startsWith(prefix, cs)) return false;
    const QStringView tail = QStringView(name).mid(prefix.size());
    if (tail.compare(QStringView(RunFileName(fileName, 0)).mid(prefix.size()), cs) == 0) return true;
    if (tail.size() > 18 ||
        !std::all_of(tail.begin(), tail.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return false;
    // Only the one spelling a run number has: "001", never "01" or "0001".
    const std::int64_t n = tail.toLongLong();
    return n > 0 && QStringView(RunFileName(fileName, n)).mid(prefix.size()) == tail;
}

namespace {

// A sorted run: a whole run file of the sort's own, or a region of a file it was handed.
struct Run {
    QString file;
    std::int64_t offset = 0;
    std::int64_t bytes = 0;
    bool own = false; // a run file the sort created (and removes once merged)
};

// What every sort shares: its parameters, the in-memory sort of a block, the runs, the merge passes
// and the names of the files it created (removed unless handed over).
class SortCore {
public:
    SortCore(const QString& name, bool descending, int keyLength, int recordLength, std::size_t budget,
             const std::atomic<bool>* cancel, SortStats& stats)
        : name_(name), desc_(descending), key_(keyLength), len_(recordLength), budget_(budget),
          cancel_(cancel), stats_(stats), order_{keyLength, descending} {
        chunk_ = std::size_t(ChunkBytes / recordLength);
        if (budget_ == ClassicSortBudget) {
            runRecords_ = 16 * chunk_;
            fanIn_ = 9;
            ioBytes_ = size_t(len_) * (65535 / size_t(len_));
        } else {
            // Records of a block and their sort entries share the budget with one output buffer.
            ioBytes_ = std::clamp<std::size_t>(budget_ / 16, size_t(len_), std::size_t(1) << 20);
            std::size_t r = budget_ > ioBytes_ ? (budget_ - ioBytes_) / perRecordBytes() : 0;
            r = std::min<std::size_t>(r, std::size_t(1) << 31);
            runRecords_ = std::max(chunk_, r / chunk_ * chunk_);
            fanIn_ = int(std::clamp<std::size_t>(budget_ / (std::size_t(512) << 10), 2, 64));
        }
    }
    ~SortCore() {
        for (const QString& f : created_)
            QFile::remove(f);
    }
    SortCore(const SortCore&) = delete;
    SortCore& operator=(const SortCore&) = delete;

    bool cancelled() const { return cancel_ && cancel_->load(std::memory_order_relaxed); }
    bool classic() const { return budget_ == ClassicSortBudget; }
    std::size_t runRecords() const { return runRecords_; }
    std::size_t outputBytes() const { return classic() ? 65536 : ioBytes_; }
    std::size_t perRecordBytes() const { return size_t(len_) + sizeof(SortEntry) + sizeof(std::uint32_t); }
    int recordLength() const { return len_; }

    void noteDisk(std::int64_t delta) {
        disk_ += delta;
        stats_.peakRunBytes = std::max(stats_.peakRunBytes, disk_);
    }
    void noteMemory(std::size_t bytes) { stats_.workingBytes = std::max(stats_.workingBytes, bytes); }
    void created(const QString& f) { created_.insert(f); }
    void handedOver(const QString& f) { created_.erase(f); }
    void addRun(const Run& r) {
        runs_.push_back(r);
        ++stats_.runs;
    }

    // Opens the next run file of the distribution.
    bool openRunFile(FileOutput& out, Run& run) {
        run = Run{FileSorter::RunFileName(name_, std::int64_t(runs_.size()) + 1), 0, 0, true};
        created(run.file);
        return out.open(run.file);
    }

    // Sorts one block into `entries` (record numbers in output order).
    void sortBlock(const unsigned char* block, std::size_t n, SortEntry* entries,
                   std::vector<std::uint32_t>& numbers) const {
        const size_t len = size_t(len_);
        if (key_ == 0) {
            for (std::size_t i = 0; i < n; ++i)
                entries[i] = {0, std::uint32_t(i)};
            return;
        }
        if (key_ < len_) {
            // Records with equal keys may differ: they keep the classic in-chunk order, and chunks
            // keep their input order (a stable sort of the chunk-ordered sequence).
            numbers.resize(n);
            std::vector<std::uint32_t> part;
            for (std::size_t c = 0; c < n; c += chunk_) {
                const std::size_t m = std::min(chunk_, n - c);
                part.resize(m);
                for (std::size_t i = 0; i < m; ++i)
                    part[i] = std::uint32_t(i);
                ShellSortChunk(part, block + c * len, len_, key_, desc_);
                for (std::size_t i = 0; i < m; ++i)
                    numbers[c + i] = std::uint32_t(c + part[i]);
            }
            for (std::size_t i = 0; i < n; ++i)
                entries[i] = {keyPrefix(block + size_t(numbers[i]) * len, key_), numbers[i]};
            std::stable_sort(entries, entries + n, [&](const SortEntry& a, const SortEntry& b) {
                return order_.compare(a.prefix, block + size_t(a.index) * len, b.prefix,
                                      block + size_t(b.index) * len) < 0;
            });
            return;
        }
        // Equal keys are equal records: any order of them gives the same bytes.
        for (std::size_t i = 0; i < n; ++i)
            entries[i] = {0, std::uint32_t(i)};
        keySort(block, entries, n, 0);
    }

    // The records of a sorted block into an output.
    bool emitBlock(const unsigned char* block, const SortEntry* entries, std::size_t n,
                   RecordOutput& out) const {
        const size_t len = size_t(len_);
        for (std::size_t i = 0; i < n; ++i) {
            if (i + 16 < n) __builtin_prefetch(block + size_t(entries[i + 16].index) * len);
            if (!out.put(block + size_t(entries[i].index) * len)) return false;
        }
        return true;
    }

    // Merges groups of runs until a last merge can take them all, then merges them into `out`
    // (prepared by `beforeLast`, once the passes no longer need the merge's temporary name).
    bool mergeAllInto(
        RecordOutput& out, const std::function<bool()>& beforeLast = [] { return true; }) {
        while (runs_.size() > size_t(fanIn_)) {
            if (cancelled()) return false;
            std::vector<Run> next;
            for (std::size_t first = 0; first < runs_.size(); first += size_t(fanIn_)) {
                const std::size_t g = std::min(size_t(fanIn_), runs_.size() - first);
                Run merged;
                if (!mergeGroup(first, g, std::int64_t(next.size()) + 1, merged)) return false;
                next.push_back(merged);
            }
            runs_ = std::move(next);
            ++stats_.mergePasses;
        }
        if (!beforeLast()) return false;
        if (!mergeInto(0, runs_.size(), out)) return false;
        ++stats_.mergePasses;
        if (!out.finish()) return false;
        removeRuns(0, runs_.size());
        runs_.clear();
        return true;
    }

private:
    // Sorts entries whose records agree in key bytes [0, depth) by the bytes from depth on,
    // eight bytes at a time: the eight bytes are copied next to the record number and sorted
    // there, then each group that agrees in them goes on with the next eight. Comparisons thus
    // stay in the small entries instead of reaching into the records at random.
    void keySort(const unsigned char* block, SortEntry* e, std::size_t n, int depth) const {
        const size_t len = size_t(len_);
        if (n < 2) return;
        if (n <= 12) {
            const size_t rest = size_t(key_ - depth);
            for (std::size_t i = 1; i < n; ++i) {
                const SortEntry x = e[i];
                const unsigned char* xr = block + size_t(x.index) * len + depth;
                std::size_t j = i;
                for (; j > 0; --j) {
                    const int c = std::memcmp(block + size_t(e[j - 1].index) * len + depth, xr, rest);
                    if (desc_ ? c >= 0 : c <= 0) break;
                    e[j] = e[j - 1];
                }
                e[j] = x;
            }
            return;
        }
        const int width = std::min(8, key_ - depth);
        const std::uint64_t flip = desc_ ? ~std::uint64_t(0) : 0;
        // The records are reached at random: fetch a few entries ahead.
        constexpr std::size_t Ahead = 16;
        bool same = true;
        for (std::size_t i = 0; i < n; ++i) {
            if (i + Ahead < n) __builtin_prefetch(block + size_t(e[i + Ahead].index) * len + depth);
            e[i].prefix = keyPrefix(block + size_t(e[i].index) * len + depth, width) ^ flip;
            same = same && e[i].prefix == e[0].prefix;
        }
        if (!same)
            std::sort(e, e + n, [](const SortEntry& a, const SortEntry& b) { return a.prefix < b.prefix; });
        if (depth + width >= key_) return;
        for (std::size_t a = 0; a < n;) {
            std::size_t b = a + 1;
            while (b < n && e[b].prefix == e[a].prefix)
                ++b;
            if (b - a > 1) keySort(block, e + a, b - a, depth + width);
            a = b;
        }
    }

    // Merges runs_[first .. first + g) into `out` (of equal keys the earlier run first).
    bool mergeInto(std::size_t first, std::size_t g, RecordOutput& out) {
        const std::size_t perInput =
            classic() ? ioBytes_ : std::max<std::size_t>(size_t(len_), budget_ / (g + 1));
        std::vector<std::unique_ptr<RunReader>> readers;
        std::vector<RunReader*> raw;
        for (std::size_t i = 0; i < g; ++i) {
            const Run& r = runs_[first + i];
            readers.emplace_back(new RunReader(perInput, len_));
            if (!readers.back()->open(r.file, r.offset, r.bytes)) return false;
            raw.push_back(readers.back().get());
        }
        noteMemory(g * perInput + out.bufferBytes());
        Merger merger(raw, order_);
        if (!merger.start()) return false;
        std::int64_t count = 0;
        for (std::ptrdiff_t w; (w = merger.winner()) >= 0;) {
            if (!out.put(merger.current(size_t(w)))) return false;
            if (!merger.advance()) return false;
            if ((++count & 0xFFFF) == 0 && cancelled()) return false;
        }
        return !cancelled();
    }

    void removeRuns(std::size_t first, std::size_t g) {
        for (std::size_t i = 0; i < g; ++i) {
            const Run& r = runs_[first + i];
            if (r.own && QFile::remove(r.file)) {
                handedOver(r.file);
                noteDisk(-r.bytes);
            }
        }
    }

    // Merges runs_[first .. first + g) into run file number n. Every input file is deleted before
    // the output takes its name, and n is never above the first input's number, so no name meets a
    // run still to be read. A group of one run is only renamed (or, for a region, kept as it is).
    bool mergeGroup(std::size_t first, std::size_t g, std::int64_t n, Run& merged) {
        const QString target = FileSorter::RunFileName(name_, n);
        if (g == 1) {
            merged = runs_[first];
            if (!merged.own || merged.file == target) return true;
            if (!RawFile::renameOver(merged.file, target)) return false;
            handedOver(merged.file);
            created(target);
            merged.file = target;
            return true;
        }
        const QString temp = FileSorter::RunFileName(name_, 0);
        FileOutput out(classic() ? 65536 : std::max<std::size_t>(size_t(len_), budget_ / (g + 1)), len_);
        created(temp);
        if (!out.open(temp)) return false;
        if (!mergeInto(first, g, out)) return false;
        if (!out.finish()) return false;
        noteDisk(out.written());
        removeRuns(first, g);
        if (!RawFile::renameOver(temp, target)) return false;
        handedOver(temp);
        created(target);
        merged = Run{target, 0, out.written(), true};
        return true;
    }

    QString name_;
    bool desc_;
    int key_;
    int len_;
    std::size_t budget_;
    const std::atomic<bool>* cancel_;
    SortStats& stats_;
    KeyOrder order_;
    std::size_t chunk_ = 1;
    std::size_t runRecords_ = 1;
    int fanIn_ = 9;
    std::size_t ioBytes_ = 65535;
    std::int64_t disk_ = 0;
    std::vector<Run> runs_;
    std::set<QString> created_;
};

// A sort of a file: its records are cut into runs (or sorted in memory when one run holds them).
class SortJob {
public:
    SortJob(const QString& fileName, bool descending, int keyLength, int recordLength, std::size_t budget,
            const std::atomic<bool>* cancel, SortStats& stats)
        : core_(fileName, descending, keyLength, recordLength, budget, cancel, stats), name_(fileName),
          len_(recordLength), key_(keyLength), desc_(descending), stats_(stats) {}

    // The sorted records into the sink; the input file is only read.
    bool intoSink(const SortedRecordSink& sink) {
        SinkOutput out(core_.outputBytes(), len_, sink);
        return run(out, [] { return true; });
    }

    // The sorted records into a new file that then replaces the input.
    bool inPlace() {
        const QString result = FileSorter::RunFileName(name_, 0);
        FileOutput out(core_.outputBytes(), len_);
        bool produced = false;
        auto open = [&] {
            core_.created(result);
            produced = true;
            return out.open(result);
        };
        if (!run(out, open)) return false;
        if (!produced) return true; // nothing to sort: the file stays as it is
        core_.noteDisk(out.written());
        // The input is replaced only now that the sorted result exists.
        if (!RawFile::renameOver(result, name_)) return false;
        core_.handedOver(result);
        return true;
    }

private:
    bool run(RecordOutput& final, const std::function<bool()>& openFinal) {
        RawFile in;
        if (!in.openRead(name_)) return false;
        const std::int64_t size = in.size();
        if (size < 0) return false;
        const std::int64_t total = size / len_;
        if (total == 0) return true;
        stats_.records = total;
        if (total <= std::int64_t(core_.runRecords())) {
            // One run: sorted in memory straight into the final output.
            stats_.runs = 1;
            if (!openFinal()) return false;
            if (!distribute(in, total, &final)) return false;
            return final.finish();
        }
        if (!distribute(in, total, nullptr)) return false;
        in.close();
        return core_.mergeAllInto(final, openFinal);
    }

    // Cuts the input into sorted runs: into run files, or (single) the one run into `single`.
    bool distribute(RawFile& in, std::int64_t total, RecordOutput* single) {
        if (core_.classic()) return distributeClassic(in, total, single);
        const std::size_t blockRecords =
            std::size_t(std::min<std::int64_t>(std::int64_t(core_.runRecords()), total));
        BigArray<unsigned char> block(blockRecords * size_t(len_));
        BigArray<SortEntry> entries(blockRecords);
        std::vector<std::uint32_t> numbers;
        FileOutput runOut(core_.outputBytes(), len_);
        core_.noteMemory(blockRecords * core_.perRecordBytes() + runOut.bufferBytes());
        std::int64_t left = total;
        while (left > 0) {
            if (core_.cancelled()) return false;
            const std::size_t want = std::size_t(std::min<std::int64_t>(left, std::int64_t(blockRecords)));
            if (in.read(block.get(), want * size_t(len_)) < std::int64_t(want * size_t(len_)))
                return false; // the file shrank under us
            left -= std::int64_t(want);
            core_.sortBlock(block.get(), want, entries.get(), numbers);
            if (single) {
                if (!core_.emitBlock(block.get(), entries.get(), want, *single)) return false;
                continue;
            }
            Run run;
            if (!core_.openRunFile(runOut, run)) return false;
            if (!core_.emitBlock(block.get(), entries.get(), want, runOut) || !runOut.finish()) return false;
            run.bytes = runOut.written();
            core_.noteDisk(run.bytes);
            core_.addRun(run);
        }
        return true;
    }

    // The classic distribution: 16 chunks per run, each put in order by the exchange sort, then
    // merged into the run (of equal records the lower-numbered chunk first).
    bool distributeClassic(RawFile& in, std::int64_t total, RecordOutput* single) {
        const size_t len = size_t(len_);
        const std::size_t chunk = core_.runRecords() / 16;
        std::vector<std::unique_ptr<unsigned char[]>> buffers(16);
        std::vector<std::vector<std::uint32_t>> numbers(16);
        for (auto& b : buffers)
            b.reset(new unsigned char[chunk * len]);
        FileOutput runOut(65536, len_);
        core_.noteMemory(16 * (chunk * (len + 4)) + runOut.bufferBytes());
        std::int64_t left = total;
        while (left > 0) {
            if (core_.cancelled()) return false;
            int k = 0;
            while (k < 16 && left > 0) {
                const std::size_t want = std::size_t(std::min<std::int64_t>(left, std::int64_t(chunk)));
                if (in.read(buffers[size_t(k)].get(), want * len) < std::int64_t(want * len)) return false;
                left -= std::int64_t(want);
                auto& r = numbers[size_t(k)];
                r.resize(want);
                for (std::size_t i = 0; i < want; ++i)
                    r[i] = std::uint32_t(i);
                ShellSortChunk(r, buffers[size_t(k)].get(), len_, key_, desc_);
                ++k;
            }
            RecordOutput* out = single;
            Run run;
            if (!out) {
                if (!core_.openRunFile(runOut, run)) return false;
                out = &runOut;
            }
            std::size_t cursor[16] = {};
            for (;;) {
                int cand = -1;
                for (int c = 0; c < k; ++c) {
                    if (cursor[c] >= numbers[size_t(c)].size()) continue;
                    if (cand < 0) {
                        cand = c;
                        continue;
                    }
                    const unsigned char* first =
                        buffers[size_t(c)].get() + numbers[size_t(c)][cursor[c]] * len;
                    const unsigned char* second =
                        buffers[size_t(cand)].get() + numbers[size_t(cand)][cursor[cand]] * len;
                    if (CompareRecordKeys(first, second, key_, desc_) == Before) cand = c;
                }
                if (cand < 0) break;
                const auto& r = numbers[size_t(cand)];
                if (!out->put(buffers[size_t(cand)].get() + size_t(r[cursor[cand]]) * len)) return false;
                ++cursor[cand];
            }
            if (!single) {
                if (!runOut.finish()) return false;
                run.bytes = runOut.written();
                core_.noteDisk(run.bytes);
                core_.addRun(run);
            }
        }
        return true;
    }

    SortCore core_;
    QString name_;
    int len_;
    int key_;
    bool desc_;
    SortStats& stats_;
};

} // namespace

// The spiller: records gathered in a block of the budget; a full block is sorted and appended to
// the spill file as one run.
struct RunSpiller::Impl {
    Impl(const QString& spillFile, int recordLength, std::size_t budget, const std::atomic<bool>* cancel)
        : core(spillFile, false, recordLength, recordLength, budget, cancel, stats), file(spillFile),
          len(recordLength), out(core.outputBytes(), recordLength) {}

    bool spill() {
        if (fill == 0) return true;
        if (core.cancelled()) return false;
        core.sortBlock(block.get(), fill, entries.get(), numbers);
        const std::int64_t before = out.written();
        if (!core.emitBlock(block.get(), entries.get(), fill, out) || !out.flush()) return false;
        const std::int64_t bytes = out.written() - before;
        core.addRun(Run{file, before, bytes, false});
        core.noteDisk(bytes);
        fill = 0;
        return true;
    }

    SortStats stats;
    SortCore core;
    QString file;
    int len;
    FileOutput out;
    BigArray<unsigned char> block;
    BigArray<SortEntry> entries;
    std::vector<std::uint32_t> numbers;
    std::size_t fill = 0;
    bool open = false;
    bool failed = false;
};

RunSpiller::RunSpiller(const QString& spillFile, int recordLength, std::size_t memoryBudget,
                       const std::atomic<bool>* cancel) {
    if (recordLength >= 1 && recordLength <= MaxRecordLength && !spillFile.isEmpty())
        impl_ = std::make_unique<Impl>(spillFile, recordLength, memoryBudget, cancel);
}

RunSpiller::~RunSpiller() = default;

bool RunSpiller::Open() {
    if (!impl_) return false;
    if (!impl_->out.open(impl_->file)) return false;
    impl_->block.reset(impl_->core.runRecords() * size_t(impl_->len));
    impl_->entries.reset(impl_->core.runRecords());
    impl_->core.noteMemory(impl_->core.runRecords() * impl_->core.perRecordBytes() +
                           impl_->out.bufferBytes());
    impl_->open = true;
    return true;
}

bool RunSpiller::Add(const unsigned char* record) {
    Impl& d = *impl_;
    if (!d.open || d.failed) return false;
    if (d.fill == d.core.runRecords() && !d.spill()) {
        d.failed = true;
        return false;
    }
    std::memcpy(d.block.get() + d.fill * size_t(d.len), record, size_t(d.len));
    ++d.fill;
    ++d.stats.records;
    return true;
}

bool RunSpiller::Finish(const SortedRecordSink& sink) {
    if (!impl_ || !impl_->open || impl_->failed || !sink) return false;
    Impl& d = *impl_;
    if (d.core.cancelled()) return false;
    SinkOutput out(d.core.outputBytes(), d.len, sink);
    if (d.stats.runs == 0) {
        // Everything fits in memory: nothing was written, the one block goes straight to the sink.
        d.core.sortBlock(d.block.get(), d.fill, d.entries.get(), d.numbers);
        if (d.fill > 0) d.stats.runs = 1;
        const bool ok = d.core.emitBlock(d.block.get(), d.entries.get(), d.fill, out) && out.finish();
        d.fill = 0;
        return ok && d.out.finish();
    }
    if (!d.spill() || !d.out.finish()) return false;
    d.block.reset(0);
    d.entries.reset(0);
    return d.core.mergeAllInto(out);
}

const SortStats& RunSpiller::stats() const {
    static const SortStats none;
    return impl_ ? impl_->stats : none;
}

namespace {
bool acceptable(int keyLength, int recordLength, const QString& fileName) {
    return recordLength >= 1 && recordLength <= MaxRecordLength && keyLength >= 0 &&
           keyLength <= recordLength && !fileName.isEmpty();
}
} // namespace

bool FileSorter::SortFile(const QString& fileName, bool descending, int keyLength, int recordLength,
                          const std::atomic<bool>* cancel) {
    stats_ = {};
    if (!acceptable(keyLength, recordLength, fileName)) return false;
    SortJob job(fileName, descending, keyLength, recordLength, budget_, cancel, stats_);
    return job.inPlace();
}

bool FileSorter::SortFileInto(const QString& fileName, bool descending, int keyLength, int recordLength,
                              const SortedRecordSink& sink, const std::atomic<bool>* cancel) {
    stats_ = {};
    if (!acceptable(keyLength, recordLength, fileName) || !sink) return false;
    SortJob job(fileName, descending, keyLength, recordLength, budget_, cancel, stats_);
    return job.intoSink(sink);
}

bool SortFile(const QString& fileName, bool descending, int keyLength, int recordLength,
              const std::atomic<bool>* cancel) {
    FileSorter sorter;
    return sorter.SortFile(fileName, descending, keyLength, recordLength, cancel);
}

} // namespace fsorting

#include "files/number_merge.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "files/merge_order.h"
#include "host/atomic_file.h"
#include "text/byte_text.h"
#include "text/gbk_codec.h"
#include "text/user_error.h"

namespace velmofax::files {
namespace {

namespace fs = std::filesystem;

// Where each phase ends on the progress scale; the rename at the very end reports 100.
constexpr int kReadDone = 30;
constexpr int kIndexDone = 40;
constexpr int kSortDone = 70;
constexpr int kWriteDone = 95;

// Passes progress on in steps of 5, so the window repaints at most 21 times.
class ProgressSteps {
public:
    explicit ProgressSteps(const MergeProgress& progress) : progress_(progress) {}

    void Report(int percent) {
        if (!progress_) {
            return;
        }
        const int step = std::clamp(percent, 0, 100) / 5 * 5;
        if (step > last_) {
            last_ = step;
            progress_(step);
        }
    }
    // Within the phase from `from` to `to`, `done` of `total` units are done.
    void Report(int from, int to, std::size_t done, std::size_t total) {
        if (total == 0 || !progress_) {
            return;
        }
        const double share =
            static_cast<double>(std::min(done, total)) / static_cast<double>(total);
        Report(from + static_cast<int>(share * (to - from)));
    }

private:
    const MergeProgress& progress_;
    int last_ = -1;
};

// A block of memory for the input bytes or the index of lines. Large blocks are aligned to and
// advised for 2 MiB pages: the sort and the writing visit both in random order, and with small
// pages nearly every visit would miss the address cache.
class LargeBlock {
public:
    LargeBlock() = default;
    explicit LargeBlock(std::size_t bytes) { Resize(bytes, 0); }
    ~LargeBlock() { std::free(data_); }
    LargeBlock(const LargeBlock&) = delete;
    LargeBlock& operator=(const LargeBlock&) = delete;

    char* data() const { return data_; }
    std::size_t capacity() const { return capacity_; }

    // A new block of at least `bytes`, with the first `keep` bytes of the old one.
    void Resize(std::size_t bytes, std::size_t keep) {
        constexpr std::size_t kHugePage = 2 << 20;
        bytes = std::max<std::size_t>(bytes, 1);
        char* block = nullptr;
        if (bytes >= 4 * kHugePage) {
            bytes = (bytes + kHugePage - 1) / kHugePage * kHugePage;
            block = static_cast<char*>(std::aligned_alloc(kHugePage, bytes));
#ifdef MADV_HUGEPAGE
            if (block != nullptr) {
                ::madvise(block, bytes, MADV_HUGEPAGE);
            }
#endif
        } else {
            block = static_cast<char*>(std::malloc(bytes));
        }
        if (block == nullptr) {
            throw std::bad_alloc();
        }
        if (keep > 0) {
            std::memcpy(block, data_, keep);
        }
        std::free(data_);
        data_ = block;
        capacity_ = bytes;
    }

private:
    char* data_ = nullptr;
    std::size_t capacity_ = 0;
};

// The inputs joined, and what was learnt about them while each piece was fresh in the cache.
struct InputBytes {
    LargeBlock block;
    std::size_t size = 0;
    std::size_t line_feeds = 0;
    std::size_t carriage_returns = 0;
    std::size_t crlf_pairs = 0;

    const char* data() const { return block.data(); }

    // Lines end at CR LF, a lone LF or a lone CR, and the last line also at the end of the data;
    // the empty piece after a final break is not a line.
    std::size_t LineCount() const {
        if (size == 0) {
            return 0;
        }
        const char last = data()[size - 1];
        return line_feeds + carriage_returns - crlf_pairs + (last != '\r' && last != '\n' ? 1 : 0);
    }

    // Takes note of the `n` bytes just read at the end; false when they hold a zero byte.
    bool Append(std::size_t n) {
        const char* piece = data() + size;
        if (std::memchr(piece, 0, n) != nullptr) {
            return false;
        }
        std::size_t lf = 0;
        std::size_t cr = 0;
        std::size_t pairs = 0;
        for (std::size_t i = 0; i < n; ++i) {
            lf += static_cast<std::size_t>(piece[i] == '\n');
            cr += static_cast<std::size_t>(piece[i] == '\r');
        }
        // A pair may straddle two reads: look one byte back.
        const char* from = size > 0 ? piece - 1 : piece;
        const char* last = piece + n - 1;
        for (const char* p = from; p < last; ++p) {
            pairs += static_cast<std::size_t>((p[0] == '\r') & (p[1] == '\n'));
        }
        line_feeds += lf;
        carriage_returns += cr;
        crlf_pairs += pairs;
        size += n;
        return true;
    }
};

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() { ::close(fd_); }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

std::string ZeroByteMessage(const fs::path& path) {
    return text::Gbk("文件 ") + text::QuotedInput(text::GbkFromUtf8(path.string())) +
           text::Gbk(" 含有零字节，不是文本文件，未合并");
}

// The end of an input ends its last line: a line without a final break must not run on into
// the next input's first line, nor a final CR pair with the next input's leading LF. A LF after
// the input's last byte does both (after a CR it makes the CR LF that ends that line).
void EndLastLine(InputBytes& bytes, std::size_t input_start) {
    if (bytes.size == input_start || bytes.data()[bytes.size - 1] == '\n') {
        return;
    }
    if (bytes.size == bytes.block.capacity()) {
        bytes.block.Resize(bytes.size + 1, bytes.size);
    }
    bytes.block.data()[bytes.size] = '\n';
    bytes.Append(1);
}

void ReadInputs(const std::vector<fs::path>& inputs, InputBytes& bytes, ProgressSteps& steps) {
    // One block of the right size from the start, so the bytes are never copied; files that grow
    // meanwhile (or pipes) still fit, the block grows with them.
    std::size_t expected = 0;
    for (const fs::path& path : inputs) {
        struct stat info {};
        if (::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
            expected += static_cast<std::size_t>(info.st_size);
        }
    }
    // +1 per input for the break that may end its last line, +1 for the read that finds the end.
    bytes.block.Resize(expected + inputs.size() + 1, 0);

    // Small enough to be checked while it is still in the cache.
    constexpr std::size_t kReadChunk = 1 << 20;
    for (const fs::path& path : inputs) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            throw UserError(host::FileErrorMessage("Cannot open file", path, errno));
        }
        FileDescriptor file(fd);
        const std::size_t input_start = bytes.size;
        for (;;) {
            if (bytes.size == bytes.block.capacity()) {
                bytes.block.Resize(bytes.size + bytes.size / 2 + (1 << 20), bytes.size);
            }
            const std::size_t room = std::min(bytes.block.capacity() - bytes.size, kReadChunk);
            const ssize_t n = ::read(file.get(), bytes.block.data() + bytes.size, room);
            if (n < 0) {
                if (errno == EINTR) {
                    continue;
                }
                throw UserError(host::FileErrorMessage("Cannot open file", path, errno));
            }
            if (n == 0) {
                break;
            }
            if (!bytes.Append(static_cast<std::size_t>(n))) {
                throw UserError(ZeroByteMessage(path));
            }
            steps.Report(0, kReadDone, bytes.size, std::max<std::size_t>(expected, 1));
        }
        EndLastLine(bytes, input_start);
    }
    steps.Report(kReadDone);
}

bool IsBreak(char c) {
    return c == '\r' || c == '\n';
}

std::size_t LineEnd(const char* data, std::size_t size, std::size_t start) {
    std::size_t end = start;
    while (end < size && !IsBreak(data[end])) {
        ++end;
    }
    return end;
}

template <typename Visit>
void ForEachLine(const char* data, std::size_t size, Visit&& visit) {
    std::size_t start = 0;
    while (start < size) {
        const std::size_t end = LineEnd(data, size, start);
        visit(start, end);
        start = end + 1;
        if (end + 1 < size && data[end] == '\r' && data[end + 1] == '\n') {
            ++start;
        }
    }
}

// A printable-ASCII line: its short key and where it starts. The offset also breaks ties between
// equal keys, so the line met first comes first among its duplicates.
template <typename Offset>
struct Entry {
    std::uint64_t high;
    std::uint32_t low;
    Offset offset;
};

template <typename E>
bool EntryLess(const E& a, const E& b) {
    if (a.high != b.high) {
        return a.high < b.high;
    }
    if (a.low != b.low) {
        return a.low < b.low;
    }
    return a.offset < b.offset;
}

template <typename E>
bool SameKey(const E& a, const E& b) {
    return a.high == b.high && a.low == b.low;
}

constexpr int kKeyBytes = 12;

template <typename E>
unsigned KeyByte(const E& e, int index) {
    return index < 8 ? static_cast<unsigned>(e.high >> (56 - 8 * index)) & 0xFFu
                     : static_cast<unsigned>(e.low >> (24 - 8 * (index - 8))) & 0xFFu;
}

// In-place most-significant-byte radix sort over the 12 key bytes (no second array: memory is
// the tight resource), ranges below a few dozen entries by comparison. `done(n)` is told as each
// range is finished.
template <typename E, typename Done>
void RadixSort(E* first, E* last, int index, Done& done) {
    constexpr std::size_t kSmallRange = 48;
    for (;;) {
        const std::size_t n = static_cast<std::size_t>(last - first);
        if (n < kSmallRange || index == kKeyBytes) {
            std::sort(first, last, EntryLess<E>);
            done(n);
            return;
        }
        std::array<std::size_t, 256> count{};
        for (const E* p = first; p != last; ++p) {
            ++count[KeyByte(*p, index)];
        }
        if (count[KeyByte(*first, index)] == n) {
            ++index;  // every key has this byte in common
            continue;
        }
        std::array<std::size_t, 256> head;
        std::array<std::size_t, 256> tail;
        std::size_t sum = 0;
        for (unsigned b = 0; b < 256; ++b) {
            head[b] = sum;
            sum += count[b];
            tail[b] = sum;
        }
        // Each entry goes straight to its bucket, displacing the one there, until the chain
        // comes back to the bucket it started from.
        for (unsigned b = 0; b < 256; ++b) {
            while (head[b] < tail[b]) {
                E item = first[head[b]];
                unsigned digit = KeyByte(item, index);
                while (digit != b) {
                    std::swap(item, first[head[digit]++]);
                    digit = KeyByte(item, index);
                }
                first[head[b]++] = item;
            }
        }
        std::size_t begin = 0;
        for (unsigned b = 0; b < 256; ++b) {
            if (count[b] != 0) {
                RadixSort(first + begin, first + begin + count[b], index + 1, done);
            }
            begin += count[b];
        }
        return;
    }
}

template <typename Offset>
class Merger {
public:
    Merger(const InputBytes& input, const MergeOrder& order, ProgressSteps& steps)
        : data_(input.data()),
          size_(input.size),
          line_count_(input.LineCount()),
          order_(order),
          steps_(steps) {}

    std::size_t Run(host::AtomicFile& output) {
        IndexLines();
        SortShortKeys();
        SortWideLines();
        Write(output);
        return written_;
    }

private:
    using Item = Entry<Offset>;

    struct WideLine {
        std::size_t key_begin;
        std::size_t key_size;
        Offset offset;
    };

    std::string_view LineAt(std::size_t offset) const {
        return std::string_view(data_ + offset, LineEnd(data_, size_, offset) - offset);
    }

    void IndexLines() {
        const std::size_t lines = line_count_;
        entry_block_.Resize(lines * sizeof(Item), 0);
        entries_ = reinterpret_cast<Item*>(entry_block_.data());
        const bool short_keys = order_.ShortKeysAgree();
        std::size_t seen = 0;
        ForEachLine(data_, size_, [&](std::size_t start, std::size_t end) {
            ShortKey key;
            if (seen == lines) {
                throw std::logic_error("merge: more lines than counted");
            }
            if (short_keys && MakeShortKey(std::string_view(data_ + start, end - start), key)) {
                entries_[entry_count_++] = Item{key.high, key.low, static_cast<Offset>(start)};
            } else {
                wide_offsets_.push_back(static_cast<Offset>(start));
            }
            if (++seen % (1 << 20) == 0) {
                steps_.Report(kReadDone, kIndexDone, seen, lines);
            }
        });
        steps_.Report(kIndexDone);
    }

    void SortShortKeys() {
        std::size_t sorted = 0;
        auto done = [&](std::size_t n) {
            sorted += n;
            steps_.Report(kIndexDone, kSortDone, sorted, entry_count_);
        };
        RadixSort(entries_, entries_ + entry_count_, 0, done);

        // Keep the first of each run of equal keys. A run of cut-off keys may still hold
        // different lines: their whole codes decide, then where they stand.
        Item* entries = entries_;
        std::size_t kept = 0;
        for (std::size_t i = 0; i < entry_count_;) {
            std::size_t j = i + 1;
            while (j < entry_count_ && SameKey(entries[j], entries[i])) {
                ++j;
            }
            if (j - i == 1 || (entries[i].low & 1u) == 0) {
                entries[kept++] = entries[i];
            } else {
                std::vector<std::pair<std::string, Offset>> run;
                run.reserve(j - i);
                for (std::size_t m = i; m < j; ++m) {
                    run.emplace_back(FullShortKey(LineAt(entries[m].offset)), entries[m].offset);
                }
                std::sort(run.begin(), run.end());
                Item item = entries[i];
                for (std::size_t r = 0; r < run.size(); ++r) {
                    if (r == 0 || run[r].first != run[r - 1].first) {
                        item.offset = run[r].second;
                        entries[kept++] = item;
                    }
                }
            }
            i = j;
        }
        entry_count_ = kept;
        steps_.Report(kSortDone);
    }

    void SortWideLines() {
        wide_.reserve(wide_offsets_.size());
        for (const Offset offset : wide_offsets_) {
            const std::string key = order_.Key(LineAt(offset));
            wide_.push_back(WideLine{wide_keys_.size(), key.size(), offset});
            wide_keys_ += key;
        }
        wide_offsets_ = {};
        std::sort(wide_.begin(), wide_.end(), [this](const WideLine& a, const WideLine& b) {
            const int order = WideKey(a).compare(WideKey(b));
            return order != 0 ? order < 0 : a.offset < b.offset;
        });
        wide_.erase(std::unique(wide_.begin(), wide_.end(),
                                [this](const WideLine& a, const WideLine& b) {
                                    return WideKey(a) == WideKey(b);
                                }),
                    wide_.end());
    }

    std::string_view WideKey(const WideLine& line) const {
        return std::string_view(wide_keys_).substr(line.key_begin, line.key_size);
    }

    // The full key of a short-keyed line, for placing the other lines among them.
    const std::string& EntryKey(std::size_t index) {
        if (probe_index_ != index) {
            probe_key_ = order_.Key(LineAt(entries_[index].offset));
            probe_index_ = index;
        }
        return probe_key_;
    }

    // The first short-keyed line at or after `from` that does not sort before `key`: galloping,
    // since the wide lines are few or clustered and each probe asks ICU.
    std::size_t FindPlace(std::size_t from, std::string_view key) {
        auto before = [&](std::size_t index) { return std::string_view(EntryKey(index)) < key; };
        if (from == entry_count_ || !before(from)) {
            return from;
        }
        std::size_t known_before = from;
        std::size_t limit = entry_count_;
        for (std::size_t step = 1;; step *= 2) {
            const std::size_t probe = known_before + step;
            if (probe >= entry_count_) {
                break;
            }
            if (!before(probe)) {
                limit = probe;
                break;
            }
            known_before = probe;
        }
        std::size_t left = known_before + 1;
        std::size_t right = limit;
        while (left < right) {
            const std::size_t middle = left + (right - left) / 2;
            if (before(middle)) {
                left = middle + 1;
            } else {
                right = middle;
            }
        }
        return left;
    }

    void Write(host::AtomicFile& output) {
        constexpr std::size_t kChunk = 1 << 20;
        chunk_.reserve(kChunk + 4096);
        total_ = entry_count_ + wide_.size();
        std::size_t next = 0;
        for (const WideLine& wide : wide_) {
            const std::string_view key = WideKey(wide);
            const std::size_t place = FindPlace(next, key);
            WriteEntries(output, next, place);
            if (place < entry_count_ && EntryKey(place) == key) {
                Emit(output, std::min<Offset>(entries_[place].offset, wide.offset));
                next = place + 1;
            } else {
                Emit(output, wide.offset);
                next = place;
            }
        }
        WriteEntries(output, next, entry_count_);
        output.Write(chunk_);
        chunk_.clear();
        steps_.Report(kWriteDone);
    }

    void WriteEntries(host::AtomicFile& output, std::size_t from, std::size_t to) {
        // The lines lie all over the input block: ask for them a few entries ahead.
        constexpr std::size_t kAhead = 16;
        for (std::size_t i = from; i < to; ++i) {
            if (i + kAhead < to) {
                __builtin_prefetch(data_ + entries_[i + kAhead].offset);
            }
            Emit(output, entries_[i].offset);
        }
    }

    void Emit(host::AtomicFile& output, std::size_t offset) {
        chunk_ += LineAt(offset);
        chunk_ += "\r\n";
        if (chunk_.size() >= (1 << 20)) {
            output.Write(chunk_);
            chunk_.clear();
        }
        if (++written_ % (1 << 16) == 0) {
            steps_.Report(kSortDone, kWriteDone, written_, total_);
        }
    }

    const char* data_;
    std::size_t size_;
    std::size_t line_count_;
    const MergeOrder& order_;
    ProgressSteps& steps_;

    LargeBlock entry_block_;
    Item* entries_ = nullptr;
    std::size_t entry_count_ = 0;
    std::vector<Offset> wide_offsets_;
    std::vector<WideLine> wide_;
    std::string wide_keys_;

    std::string probe_key_;
    std::size_t probe_index_ = std::numeric_limits<std::size_t>::max();

    std::string chunk_;
    std::size_t written_ = 0;
    std::size_t total_ = 0;
};

}  // namespace

MergeResult MergeNumberFiles(const std::vector<fs::path>& inputs, const fs::path& output,
                             const MergeProgress& progress) {
    if (inputs.empty()) {
        throw std::invalid_argument("MergeNumberFiles needs at least one input");
    }
    ProgressSteps steps(progress);
    steps.Report(0);
    InputBytes bytes;
    ReadInputs(inputs, bytes, steps);

    const MergeOrder order;
    host::AtomicFile file(output);
    MergeResult result;
    if (bytes.size <= std::numeric_limits<std::uint32_t>::max()) {
        result.line_count = Merger<std::uint32_t>(bytes, order, steps).Run(file);
    } else {
        result.line_count = Merger<std::uint64_t>(bytes, order, steps).Run(file);
    }
    file.Commit();
    steps.Report(100);
    return result;
}

std::string MergeCompletionText(std::size_t line_count) {
    return text::Gbk("文件合并整理完毕！共计：") + std::to_string(line_count);
}

}  // namespace velmofax::files

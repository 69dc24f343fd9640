#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace velmofax::host {

// Reads a file from front to back in pieces that end right after a line feed (the last piece
// ends where the file ends), so that work done line by line goes through a file of any size
// in a buffer of about a megabyte. A line longer than the buffer comes whole in a bigger one,
// unless the reader keeps lines only up to a length (KeepLinesUpTo): then memory stays at the
// buffer whatever the input, a line without end (/dev/zero) included.
//
// Plain reads into one buffer rather than a memory mapping: they were clearly faster on the
// machines we measured (no page fault per page of the file), and a file cut short while it is
// being read is an error to report, not a crash.
class LineChunkReader {
public:
    // Opens the file. Throws UserError "Cannot open file <path>: <reason>", also for a folder.
    explicit LineChunkReader(const std::filesystem::path& path);
    // Reads what an open descriptor has left (standard input, say), which stays open; `name`
    // is how messages call it.
    LineChunkReader(int fd, std::string name);
    ~LineChunkReader();
    LineChunkReader(const LineChunkReader&) = delete;
    LineChunkReader& operator=(const LineChunkReader&) = delete;

    // From now on a line longer than the buffer comes cut to its first max_bytes bytes (its line
    // feed, when it has one, still ends it); what lies between is read and dropped. Lines that
    // fit the buffer come whole, so whoever counts only max_bytes of a line must still cut.
    void KeepLinesUpTo(std::size_t max_bytes) { max_line_bytes_ = max_bytes; }

    // The next piece, valid until the next call; empty once the input is done. Throws
    // UserError "Cannot read file <path>: <reason>" (or "Cannot read <name>: <reason>").
    std::string_view Next();

    static constexpr std::size_t kBufferBytes = std::size_t{1} << 20;

private:
    [[noreturn]] void FailReading(int error_number) const;

    int fd_ = -1;
    bool owns_fd_ = false;
    std::filesystem::path path_;  // empty for a descriptor
    std::string name_;
    std::unique_ptr<char[]> buffer_;
    std::size_t capacity_ = 0;
    std::size_t start_ = 0;  // where the bytes not yet handed out begin
    std::size_t end_ = 0;    // where the bytes read so far end
    bool at_end_ = false;
    std::size_t max_line_bytes_ = 0;  // 0: lines come whole
    bool skipping_ = false;           // dropping the rest of a cut line, up to its line feed
};

}  // namespace velmofax::host

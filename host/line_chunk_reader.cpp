#include "host/line_chunk_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "host/atomic_file.h"
#include "text/gbk_codec.h"
#include "text/user_error.h"

namespace velmofax::host {
namespace {

constexpr std::size_t kSmallestBuffer = 4096;

// The position of the last LF in data[0, size), or `size`.
std::size_t LastLineFeed(const char* data, std::size_t size) {
#if defined(__GLIBC__)
    const void* lf = ::memrchr(data, '\n', size);
    return lf == nullptr ? size : static_cast<std::size_t>(static_cast<const char*>(lf) - data);
#else
    for (std::size_t i = size; i > 0; --i) {
        if (data[i - 1] == '\n') {
            return i - 1;
        }
    }
    return size;
#endif
}

}  // namespace

LineChunkReader::LineChunkReader(const std::filesystem::path& path) : owns_fd_(true), path_(path) {
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) {
        throw UserError(FileErrorMessage("Cannot open file", path, errno));
    }
    struct stat info {};
    const int error_number = ::fstat(fd_, &info) != 0 ? errno : S_ISDIR(info.st_mode) ? EISDIR : 0;
    if (error_number != 0) {
        ::close(fd_);
        fd_ = -1;
        throw UserError(FileErrorMessage("Cannot open file", path, error_number));
    }
    // A small file needs no megabyte; one more byte than its size lets the end show at once.
    capacity_ = kBufferBytes;
    if (S_ISREG(info.st_mode) && info.st_size >= 0) {
        capacity_ =
            std::clamp(static_cast<std::size_t>(info.st_size) + 1, kSmallestBuffer, kBufferBytes);
    }
}

LineChunkReader::LineChunkReader(int fd, std::string name)
    : fd_(fd), name_(std::move(name)), capacity_(kBufferBytes) {}

LineChunkReader::~LineChunkReader() {
    if (owns_fd_ && fd_ >= 0) {
        ::close(fd_);
    }
}

void LineChunkReader::FailReading(int error_number) const {
    if (!path_.empty()) {
        throw UserError(FileErrorMessage("Cannot read file", path_, error_number));
    }
    std::string message = text::Gbk("Cannot read ");
    message += text::GbkFromUtf8(name_);
    message += ": ";
    message += text::GbkFromUtf8(std::strerror(error_number));
    throw UserError(message);
}

std::string_view LineChunkReader::Next() {
    if (!buffer_) {
        buffer_ = std::make_unique_for_overwrite<char[]>(capacity_);
    }
    // The unfinished last line of the piece handed out before moves to the front.
    if (start_ > 0) {
        std::memmove(buffer_.get(), buffer_.get() + start_, end_ - start_);
        end_ -= start_;
        start_ = 0;
    }
    while (!at_end_) {
        if (end_ == capacity_) {
            if (max_line_bytes_ > 0 && end_ > max_line_bytes_) {
                // One line fills the buffer and is longer than anybody counts: keep its start,
                // drop the rest up to its line feed.
                end_ = max_line_bytes_;
                skipping_ = true;
            } else {
                // One line fills the buffer: make room for the rest of it.
                auto bigger = std::make_unique_for_overwrite<char[]>(capacity_ * 2);
                std::memcpy(bigger.get(), buffer_.get(), end_);
                buffer_ = std::move(bigger);
                capacity_ *= 2;
            }
        }
        const ssize_t got = ::read(fd_, buffer_.get() + end_, capacity_ - end_);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            FailReading(errno);
        }
        if (got == 0) {
            at_end_ = true;
            break;
        }
        std::size_t fresh = static_cast<std::size_t>(got);
        if (skipping_) {
            const void* lf = std::memchr(buffer_.get() + end_, '\n', fresh);
            if (lf == nullptr) {
                continue;  // all of it is the cut line's rest
            }
            // The line feed ends the cut line; it and what follows stay.
            const std::size_t dropped =
                static_cast<std::size_t>(static_cast<const char*>(lf) - (buffer_.get() + end_));
            fresh -= dropped;
            std::memmove(buffer_.get() + end_, lf, fresh);
            skipping_ = false;
        }
        const std::size_t read_from = end_;
        end_ += fresh;
        const std::size_t lf = LastLineFeed(buffer_.get() + read_from, fresh);
        if (lf < fresh) {
            start_ = read_from + lf + 1;
            return std::string_view(buffer_.get(), start_);
        }
    }
    // The end: whatever is left, then nothing.
    start_ = end_;
    return std::string_view(buffer_.get(), end_);
}

}  // namespace velmofax::host

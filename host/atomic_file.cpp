#include "host/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "text/byte_text.h"
#include "text/gbk_codec.h"
#include "text/user_error.h"

namespace velmofax::host {
namespace {

constexpr std::size_t kBufferBytes = 1 << 20;

// The file a chain of links ends at, followed link by link, so that a link to a file that does
// not exist yet (a dangling one) leads to where that file is to be, as the system's own open()
// would create it. The path itself when it is no link; ELOOP after too many links.
std::filesystem::path ResolveLinks(const std::filesystem::path& path, int& error_number) {
    constexpr int kMaxLinks = 40;  // as the system's own limit
    std::filesystem::path resolved = path;
    for (int links = 0; links < kMaxLinks; ++links) {
        std::error_code error;
        if (!std::filesystem::is_symlink(resolved, error)) {
            return resolved;
        }
        const std::filesystem::path target = std::filesystem::read_symlink(resolved, error);
        if (error) {
            error_number = error.value();
            return path;
        }
        resolved = target.is_absolute() ? target : resolved.parent_path() / target;
    }
    error_number = ELOOP;
    return path;
}

std::filesystem::path TemporaryNameFor(const std::filesystem::path& target) {
    static std::atomic<unsigned> counter{0};
    // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) about "literal" + std::string.
    std::string name(".");
    name.append(target.filename().string())
        .append(".tmp")
        .append(std::to_string(::getpid()))
        .append("-")
        .append(std::to_string(counter.fetch_add(1)));
    return target.parent_path() / name;
}

}  // namespace

std::string FileErrorMessage(std::string_view what, const std::filesystem::path& path,
                             int error_number) {
    // Paths and system texts are UTF-8 here; the program's messages are GBK.
    std::string message = text::Gbk(what);
    message += ' ';
    message += text::QuotedInput(text::GbkFromUtf8(path.string()));
    if (error_number != 0) {
        message += ": ";
        message += text::GbkFromUtf8(std::strerror(error_number));
    }
    return message;
}

AtomicFile::AtomicFile(const std::filesystem::path& path) {
    int link_error = 0;
    target_ = ResolveLinks(path, link_error);
    if (link_error != 0) {
        throw UserError(FileErrorMessage("Cannot create file", path, link_error));
    }
    // Try a few names in case a stale temporary file of an earlier crash is in the way.
    for (int attempt = 0; attempt < 8 && fd_ < 0; ++attempt) {
        temporary_ = TemporaryNameFor(target_);
        // 0666 less the umask, like any new file; an existing file's mode is kept below.
        fd_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ < 0 && errno != EEXIST) {
            break;
        }
    }
    if (fd_ < 0) {
        const int error_number = errno;
        temporary_.clear();
        throw UserError(FileErrorMessage("Cannot create file", path, error_number));
    }
    struct stat old {};
    if (::stat(target_.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
        ::fchmod(fd_, old.st_mode & 07777);
    }
    buffer_.reserve(kBufferBytes);
}

AtomicFile::~AtomicFile() {
    Discard();
}

void AtomicFile::Discard() noexcept {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!temporary_.empty()) {
        ::unlink(temporary_.c_str());
        temporary_.clear();
    }
}

void AtomicFile::Fail(const char* what, int error_number) {
    Discard();
    throw UserError(FileErrorMessage(what, target_, error_number));
}

void AtomicFile::WriteAll(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            Fail("Cannot write file", errno);
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

void AtomicFile::Write(std::string_view bytes) {
    if (fd_ < 0) {
        throw UserError(FileErrorMessage("Cannot write file", target_, EBADF));
    }
    if (buffer_.size() + bytes.size() <= kBufferBytes) {
        buffer_.append(bytes);
        return;
    }
    WriteAll(buffer_);
    buffer_.clear();
    if (bytes.size() >= kBufferBytes) {
        WriteAll(bytes);
    } else {
        buffer_.append(bytes);
    }
}

void AtomicFile::Commit() {
    if (fd_ < 0) {
        throw UserError(FileErrorMessage("Cannot write file", target_, EBADF));
    }
    WriteAll(buffer_);
    buffer_.clear();
    if (::fsync(fd_) != 0) {
        Fail("Cannot write file", errno);
    }
    const int closed = ::close(fd_);
    fd_ = -1;
    if (closed != 0) {
        Fail("Cannot write file", errno);
    }
    if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
        Fail("Cannot create file", errno);
    }
    temporary_.clear();
}

void WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes) {
    AtomicFile file(path);
    file.Write(bytes);
    file.Commit();
}

}  // namespace velmofax::host

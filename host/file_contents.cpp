/*
 * Loads a whole file into a string through C stdio; absence is an ordinary answer, while other
 * failures become exceptions.
 */
#include "host/file_contents.h"

#include <cerrno>
#include <cstdio>
#include <memory>

#include "host/atomic_file.h"
#include "text/user_error.h"

namespace velmofax::host {
namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

std::optional<std::string> ReadFileIfPresent(const std::filesystem::path& path) {
    errno = 0;
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        const int error_number = errno;
        // A missing file, or a missing folder on the way to it: both mean "no such file".
        if (error_number == ENOENT || error_number == ENOTDIR) {
            return std::nullopt;
        }
        throw UserError(FileErrorMessage("Cannot open file", path, error_number));
    }
    std::string content;
    errno = 0;
    char buffer[64 * 1024];
    for (;;) {
        const std::size_t n = std::fread(buffer, 1, sizeof buffer, file.get());
        content.append(buffer, n);
        // A short count means end of file or an error, and ferror below tells which. A file of
        // exactly 65536 bytes takes a second round that reads 0.
        if (n < sizeof buffer) {
            break;
        }
    }
    // On Linux a folder opens for reading and fails only at the first fread, so it is reported
    // here.
    if (std::ferror(file.get())) {
        throw UserError(FileErrorMessage("Cannot read file", path, errno));
    }
    return content;
}

}  // namespace velmofax::host

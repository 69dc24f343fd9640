#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace velmofax::host {

// Replaces a file as a whole or not at all: the new content goes to a temporary file in the same
// folder, which is flushed to disk and then renamed over the target. Until Commit() succeeds the
// old file (or its absence) stays exactly as it was; an AtomicFile destroyed without a Commit()
// removes its temporary file. A link is followed: the file it points to is replaced, or made
// when the link dangles.
//
// Failures throw UserError naming the file, in the wording of the Windows edition's messages
// ("Cannot create file <path>: <reason>", "Cannot write file <path>: <reason>").
class AtomicFile {
public:
    explicit AtomicFile(const std::filesystem::path& path);
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    void Write(std::string_view bytes);
    void Commit();

    // The temporary file, for a library that writes a file by its name (the spreadsheet writer):
    // it may fill this path in place of Write(), opening it for writing without replacing it;
    // Commit() then flushes it to disk and renames it over the target as usual.
    const std::filesystem::path& TemporaryPath() const { return temporary_; }

private:
    void WriteAll(std::string_view bytes);
    void Discard() noexcept;
    [[noreturn]] void Fail(const char* what, int error_number);

    std::filesystem::path target_;
    std::filesystem::path temporary_;
    int fd_ = -1;
    std::string buffer_;
};

// The whole content in one go.
void WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes);

// "<what> <path>: <reason>" as GBK, for messages about files; the path quoted as
// text::QuotedInput does.
std::string FileErrorMessage(std::string_view what, const std::filesystem::path& path,
                             int error_number);

}  // namespace velmofax::host

/*
 * Turns the four progress values into CR LF lines and back again. Formatting and parsing work on
 * bytes alone, with thin wrappers around them for the disk access. Reading pulls lines from one
 * LineReader whose position moves on with each call, so the order of calls is what ties a line to
 * its setter.
 */
#include "files/progress_file.h"

#include <algorithm>
#include <optional>

#include "host/atomic_file.h"
#include "host/file_contents.h"
#include "text/byte_text.h"

namespace velmofax::files {
namespace {

constexpr std::string_view kDedupeOn = "qcyes";
constexpr std::string_view kDedupeOff = "qcno";

// Reads lines the way the file was always read: up to LF, CRs left out, empty past the end.
class LineReader {
public:
    explicit LineReader(std::string_view bytes) : bytes_(bytes) {}

    std::string Next() {
        std::string line;
        if (position_ >= bytes_.size()) {
            return line;
        }
        std::size_t end = bytes_.find('\n', position_);
        if (end == std::string_view::npos) {
            end = bytes_.size();
        }
        line.reserve(end - position_);
        for (std::size_t i = position_; i < end; ++i) {
            if (bytes_[i] != '\r') {
                line += bytes_[i];
            }
        }
        // Without a final LF, end is the size, so this lands one past it: for "qcno" alone it
        // becomes 5, and the >= test above then gives an empty line on the next call.
        position_ = end + 1;
        return line;
    }

private:
    std::string_view bytes_;
    std::size_t position_ = 0;
};

}  // namespace

std::string FormatProgressFile(const ProgressRecord& record) {
    // The text goes in unescaped, so it must hold no LF: one would push the later values down a
    // line when read back.
    std::string bytes = record.engine_text;
    bytes += "\r\n";
    bytes += std::to_string(record.keyword_position);
    bytes += "\r\n";
    bytes += record.dedupe ? kDedupeOn : kDedupeOff;
    bytes += "\r\n";
    bytes += std::to_string(record.interval_seconds);
    bytes += "\r\n";
    return bytes;
}

void WriteProgressFile(const std::filesystem::path& program_directory,
                       const ProgressRecord& record) {
    host::WriteFileAtomically(program_directory / kProgressFileName, FormatProgressFile(record));
}

void ApplyProgressText(std::string_view bytes, ProgressTarget& target) {
    LineReader lines(bytes);
    target.SetEngineText(lines.Next());
    target.SetKeywordIndex(text::ParseInteger(lines.Next()));
    target.SetDedupe(lines.Next() == kDedupeOn);
    const std::int32_t interval = text::ParseInteger(lines.Next());
    target.SetInterval(ClampInterval(interval));
}

void ReadProgressFile(const std::filesystem::path& program_directory, ProgressTarget& target) {
    const std::optional<std::string> bytes =
        host::ReadFileIfPresent(program_directory / kProgressFileName);
    // Tests presence, not length: an empty string would still be applied and set an empty engine
    // text.
    if (bytes) {
        ApplyProgressText(*bytes, target);
    }
}

}  // namespace velmofax::files

#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "files/interval_range.h"

namespace velmofax::files {

inline constexpr std::string_view kProgressFileName = "velmofaxscan.ini";

// The four values of the progress file, as written.
struct ProgressRecord {
    std::string engine_text;                         // line 1: the engine selector's text (GBK)
    std::int32_t keyword_position = 0;               // line 2: keyword_index - 1
    bool dedupe = false;                             // line 3: "qcyes" / "qcno"
    int interval_seconds = kDefaultIntervalSeconds;  // line 4
};

// Where the values of a progress file go as it is read: the main window's controls and the
// run's keyword_index, or whatever stands in for them. Each setter is called as soon as its line
// has been read, so when a later line fails the earlier values are already in place.
class ProgressTarget {
public:
    virtual ~ProgressTarget() = default;
    // Line 1, verbatim, whether or not it names an engine.
    virtual void SetEngineText(const std::string& gbk_text) = 0;
    // Line 2 unchanged: the position written, not one more.
    virtual void SetKeywordIndex(std::int32_t keyword_index) = 0;
    // Line 3: true only for exactly "qcyes".
    virtual void SetDedupe(bool dedupe) = 0;
    // Line 4, already clamped with ClampInterval.
    virtual void SetInterval(int seconds) = 0;
};

// The file's bytes: the four lines, each followed by CR LF, the engine text as it is.
std::string FormatProgressFile(const ProgressRecord& record);

// Replaces the progress file in the program directory as a whole; when that fails the old file
// stays as it was and UserError names the file.
void WriteProgressFile(const std::filesystem::path& program_directory,
                       const ProgressRecord& record);

// Applies a progress file's bytes to the target line by line. Lines end at LF or CR LF, any
// other CR is dropped, and lines missing at the end read as empty. Line 2 or 4 that is not a
// whole number throws UserError with the conversion message; the lines after it are not applied.
void ApplyProgressText(std::string_view bytes, ProgressTarget& target);

// Applies the program directory's progress file; no file, no change. A file that is there but
// cannot be read throws UserError naming it, before anything is applied.
void ReadProgressFile(const std::filesystem::path& program_directory, ProgressTarget& target);

}  // namespace velmofax::files

#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace velmofax::files {

inline constexpr std::string_view kProgressFileName = "velmofaxscan.ini";

// The four values of the progress file, as written.
struct ProgressRecord {
    std::string engine_text;            // line 1: the engine selector's text (GBK)
    std::int32_t keyword_position = 0;  // line 2: KeywordIndex - 1
    bool dedupe = false;                // line 3: "qcyes" / "qcno"
    int interval_seconds = 8;           // line 4
};

}  // namespace velmofax::files

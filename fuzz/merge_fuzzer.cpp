// The number-file merge against a plain reference: the inputs joined, each one's end ending its
// last line (a LF after an input that does not end in one), split into lines, sorted
// stably by MergeOrder's full keys (ICU for every line, no short keys), the first of equal lines
// kept, each written with CR LF. Inputs come from the fuzzer's bytes, cut at 0x1F bytes.

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "files/merge_order.h"
#include "files/number_merge.h"
#include "fuzz/fuzz_support.h"
#include "text/user_error.h"

namespace {

namespace fs = std::filesystem;
using velmofax::fuzz::Check;

std::vector<std::string> ReferenceLines(std::string_view joined) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < joined.size()) {
        std::size_t end = start;
        while (end < joined.size() && joined[end] != '\r' && joined[end] != '\n') {
            ++end;
        }
        lines.emplace_back(joined.substr(start, end - start));
        start = end + 1;
        if (end + 1 < joined.size() && joined[end] == '\r' && joined[end + 1] == '\n') {
            ++start;
        }
    }
    return lines;
}

std::string ReferenceMerge(std::string_view joined) {
    static const velmofax::files::MergeOrder order;
    struct Keyed {
        std::string key;
        std::string line;
    };
    std::vector<Keyed> keyed;
    for (std::string& line : ReferenceLines(joined)) {
        keyed.push_back({order.Key(line), std::move(line)});
    }
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const Keyed& a, const Keyed& b) { return a.key < b.key; });
    std::string out;
    for (std::size_t i = 0; i < keyed.size(); ++i) {
        if (i > 0 && keyed[i].key == keyed[i - 1].key) {
            continue;
        }
        out += keyed[i].line;
        out += "\r\n";
    }
    return out;
}

// Plain writes for the harness's own files: each AtomicFile reserves a megabyte, which the
// sanitizers make costly when it happens several times per input.
void WriteAll(const fs::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes = velmofax::fuzz::Bytes(data, size);
    const fs::path& dir = velmofax::fuzz::ScratchDirectory();
    std::vector<fs::path> inputs;
    std::string joined;
    std::size_t start = 0;
    for (;;) {
        const std::size_t cut = bytes.find('\x1F', start);
        const std::string_view piece = bytes.substr(start, cut - start);
        const fs::path path = dir / ("in" + std::to_string(inputs.size()) + ".txt");
        WriteAll(path, piece);
        inputs.push_back(path);
        joined.append(piece);
        if (!piece.empty() && piece.back() != '\n') {
            joined += '\n';
        }
        if (cut == std::string_view::npos || inputs.size() == 4) {
            break;
        }
        start = cut + 1;
    }
    const fs::path output = dir / "out.txt";
    WriteAll(output, "old\r\n");
    try {
        const velmofax::files::MergeResult result =
            velmofax::files::MergeNumberFiles(inputs, output);
        Check(joined.find('\0') == std::string::npos, "a zero byte is refused");
        const std::string expected = ReferenceMerge(joined);
        const std::string merged = ReadAll(output);
        Check(merged == expected, "the merge orders and keeps lines as the reference does",
              merged + "--- reference:\n" + expected);
        Check(result.line_count ==
                  static_cast<std::size_t>(std::count(expected.begin(), expected.end(), '\n')),
              "the count is the lines written");
    } catch (const velmofax::UserError& error) {
        Check(joined.find('\0') != std::string::npos, "only a zero byte makes the merge fail",
              error.what());
        Check(ReadAll(output) == "old\r\n", "a failed merge keeps the output");
    }
    return 0;
}

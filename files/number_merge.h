#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace velmofax::files {

// Told how far a merge has come, 0 to 100, a few dozen times at most over the whole merge (the
// window repaints its status text each time).
using MergeProgress = std::function<void(int percent)>;

struct MergeResult {
    std::size_t line_count = 0;  // distinct lines written to the output
};

// Merges number files: the lines of the inputs in the given order, each input split into lines
// at CR LF, lone LF or lone CR (an empty piece after the final break is not a line; the end of an
// input ends its last line, with or without a break), and their distinct lines written to
// `output` in MergeOrder's order, each followed by CR LF. Of lines that are equal there, the first
// one met stays, in its own letter case.
//
// Every input is read whole before the output is touched, so the output may be one of the inputs
// and its old lines take part. The output is replaced as a whole, or not at all: an input that
// cannot be opened or read, or holds a zero byte (not a text file), or a failed write throws
// UserError naming the file, and the output stays exactly as it was.
//
// `inputs` must not be empty.
MergeResult MergeNumberFiles(const std::vector<std::filesystem::path>& inputs,
                             const std::filesystem::path& output,
                             const MergeProgress& progress = {});

// "文件合并整理完毕！共计：" and the count, GBK: the status text that reports a finished merge.
std::string MergeCompletionText(std::size_t line_count);

}  // namespace velmofax::files

#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace velmofax::cli_test {

// What a run of velmofax-cli left behind.
struct ToolResult {
    int exit_code = -1;  // the exit status, or -(signal number) when a signal ended it
    std::string out;     // standard output, bytes as written
    std::string err;     // standard error
};

// The velmofax-cli built next to the tests.
std::string ToolPath();

// Runs velmofax-cli with these arguments (no shell in between), feeding `input` to its standard
// input, and waits for it to end. With `stdout_path`, standard output goes to that file
// (/dev/full, say) and `out` stays empty.
ToolResult RunTool(const std::vector<std::string>& args, std::string_view input = {},
                   const char* stdout_path = nullptr);

}  // namespace velmofax::cli_test

/*
 * Builds the exception that ends a command early and prints its message. Each factory fixes a
 * valid mix of status, encoding and syntax, and Report chooses the printer from that mix: a syntax
 * pointer comes first, then the encoding, and kNone prints nothing.
 */
#include "cli/command_exit.h"

#include <utility>

#include "cli/cli_support.h"

namespace velmofax::cli {

CommandExit::CommandExit(int status, Text text, std::string message, const CommandSyntax* syntax)
    : status_(status), text_(text), message_(std::move(message)), syntax_(syntax) {}

CommandExit CommandExit::Gbk(int status, std::string gbk_message) {
    return CommandExit(status, Text::kGbk, std::move(gbk_message), nullptr);
}

CommandExit CommandExit::Utf8(int status, std::string utf8_message) {
    return CommandExit(status, Text::kUtf8, std::move(utf8_message), nullptr);
}

// Only the address of the syntax is kept, so it must outlive the exception.
CommandExit CommandExit::Usage(const CommandSyntax& syntax, std::string utf8_message) {
    return CommandExit(kExitRefused, Text::kUtf8, std::move(utf8_message), &syntax);
}

CommandExit CommandExit::Said(int status) {
    return CommandExit(status, Text::kNone, std::string(), nullptr);
}

void CommandExit::Report() const {
    if (syntax_ != nullptr) {
        UsageError(*syntax_, message_);
    } else if (text_ == Text::kGbk) {
        PrintError(message_);
    } else if (text_ == Text::kUtf8) {
        PrintErrorUtf8(message_);
    }
}

}  // namespace velmofax::cli

#pragma once

#include <exception>
#include <string>
#include <string_view>

#include "cli/command_line.h"

namespace velmofax::cli {

// A command that ends before its work is done: the exit status (cli_support.h) and what
// standard error says about it. Thrown by a command's steps and reported once where the
// command is run.
class CommandExit : public std::exception {
public:
    // The message is GBK: the program's own texts, a UserError's.
    static CommandExit Gbk(int status, std::string gbk_message);
    // The message is UTF-8 already: a system error, an argument quoted back.
    static CommandExit Utf8(int status, std::string utf8_message);
    // A usage error: the message and the command's usage, exit status 2.
    static CommandExit Usage(const CommandSyntax& syntax, std::string utf8_message);
    // Standard error has been told already (the command line's own usage errors).
    static CommandExit Said(int status);

    int Status() const { return status_; }
    // The message as it is printed (GBK or UTF-8, as made); empty for Said.
    const std::string& Message() const { return message_; }
    bool IsUsageError() const { return syntax_ != nullptr; }
    const char* what() const noexcept override { return message_.c_str(); }

    // Prints the message on standard error as the commands print theirs.
    void Report() const;

private:
    enum class Text { kNone, kGbk, kUtf8 };
    CommandExit(int status, Text text, std::string message, const CommandSyntax* syntax);

    int status_;
    Text text_;
    std::string message_;
    const CommandSyntax* syntax_;
};

}  // namespace velmofax::cli

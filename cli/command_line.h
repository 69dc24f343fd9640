#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmofax::cli {

// One option a command takes: "--dir" with the value name "DIR", or a switch ("--later") with
// none. A repeatable option may be given more than once and keeps every value.
struct OptionSpec {
    std::string_view name;
    std::string_view value_name;  // empty for a switch
    bool repeatable = false;
};

// What a command accepts, and the usage text it shows for --help and under a usage error.
struct CommandSyntax {
    std::string_view command;  // "url", "merge" ...
    std::string_view usage;
    std::vector<OptionSpec> options;
    bool takes_operands = true;
};

// The arguments of one command line, sorted into options and operands.
class ParsedCommandLine {
public:
    bool Has(std::string_view option) const;
    // The option's value (the last one of a repeatable option), or nullptr.
    const std::string* Value(std::string_view option) const;
    // Every value of the option, in the order given.
    std::vector<std::string> Values(std::string_view option) const;
    const std::vector<std::string>& Operands() const { return operands_; }
    // Which of the options was given last ("--dedupe" or "--no-dedupe"); empty when none was.
    std::string_view LastOf(std::initializer_list<std::string_view> options) const;

private:
    friend std::optional<int> ParseCommandLine(const CommandSyntax&,
                                               const std::vector<std::string>&, ParsedCommandLine&);
    std::vector<std::pair<std::string, std::string>> options_;
    std::vector<std::string> operands_;
};

// Parses a command's arguments (without the program and command names), the same way for every
// command:
//   - options may stand anywhere; "--" ends them, and what follows is an operand whatever it
//     looks like;
//   - an option's value is the next argument ("--dir DIR"), or follows '=' ("--dir=DIR");
//   - "-" alone and negative numbers ("-1") are operands; any other argument beginning with '-'
//     that the command does not know is an unknown option;
//   - "--help" or "-h" prints the usage on standard output.
// Returns the exit status to end the command with when it should end now: 0 after --help, 2
// after a usage error (reported as "velmofax-cli: <command>: <what>" and the usage, on standard
// error); std::nullopt when the command goes on with `parsed`.
std::optional<int> ParseCommandLine(const CommandSyntax& syntax,
                                    const std::vector<std::string>& args,
                                    ParsedCommandLine& parsed);

// Reports a usage error found after parsing (a missing operand, a bad combination) the same way,
// and returns the exit status 2.
int UsageError(const CommandSyntax& syntax, std::string_view utf8_message);

}  // namespace velmofax::cli

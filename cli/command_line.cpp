/*
 * Sorts a command's arguments into options and operands according to its CommandSyntax.
 * ParseCommandLine walks the arguments once from left to right and stops at the first error or
 * help request, so whichever comes first decides the outcome. Options are stored as name and value
 * pairs in the order given, and the lookups rely on that order.
 */
#include "cli/command_line.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "cli/cli_support.h"

namespace velmofax::cli {
namespace {

// Only the character after the dash is tested, so "-1" and "-1abc" both pass while "-" and "-x" do
// not. The cast is needed because isdigit is undefined for negative char values.
bool IsNegativeNumber(std::string_view arg) {
    return arg.size() > 1 && arg[0] == '-' && std::isdigit(static_cast<unsigned char>(arg[1])) != 0;
}

bool LooksLikeOption(std::string_view arg) {
    return arg.size() > 1 && arg[0] == '-' && !IsNegativeNumber(arg);
}

const OptionSpec* FindOption(const CommandSyntax& syntax, std::string_view name) {
    const auto found = std::find_if(syntax.options.begin(), syntax.options.end(),
                                    [name](const OptionSpec& spec) { return spec.name == name; });
    return found == syntax.options.end() ? nullptr : &*found;
}

}  // namespace

bool ParsedCommandLine::Has(std::string_view option) const {
    return std::any_of(options_.begin(), options_.end(),
                       [option](const auto& entry) { return entry.first == option; });
}

// Searches from the back so that the last value given wins. The pointer leads into options_ and is
// valid only while this object lives unchanged; a switch yields an empty string, not nullptr.
const std::string* ParsedCommandLine::Value(std::string_view option) const {
    const auto found = std::find_if(options_.rbegin(), options_.rend(),
                                    [option](const auto& entry) { return entry.first == option; });
    return found == options_.rend() ? nullptr : &found->second;
}

std::vector<std::string> ParsedCommandLine::Values(std::string_view option) const {
    std::vector<std::string> values;
    for (const auto& [name, value] : options_) {
        if (name == option) {
            values.push_back(value);
        }
    }
    return values;
}

std::string_view ParsedCommandLine::LastOf(std::initializer_list<std::string_view> options) const {
    for (auto entry = options_.rbegin(); entry != options_.rend(); ++entry) {
        if (std::find(options.begin(), options.end(), entry->first) != options.end()) {
            return entry->first;
        }
    }
    return {};
}

int UsageError(const CommandSyntax& syntax, std::string_view utf8_message) {
    PrintErrorUtf8(std::string(syntax.command) + ": " + std::string(utf8_message));
    std::fwrite(syntax.usage.data(), 1, syntax.usage.size(), stderr);
    return kExitRefused;
}

std::optional<int> ParseCommandLine(const CommandSyntax& syntax,
                                    const std::vector<std::string>& args,
                                    ParsedCommandLine& parsed) {
    // Clears whatever an earlier parse left, so that old options do not count as given twice.
    parsed = ParsedCommandLine();
    bool options_ended = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (options_ended || !LooksLikeOption(arg)) {
            if (!syntax.takes_operands) {
                return UsageError(syntax, "unexpected argument '" + QuotedArgument(arg) + "'");
            }
            parsed.operands_.push_back(arg);
            continue;
        }
        // "--" also looks like an option, so it must be caught before the lookup, which would call
        // it unknown.
        if (arg == "--") {
            options_ended = true;
            continue;
        }
        if (arg == "--help" || arg == "-h") {
            WriteRaw(syntax.usage);
            return kExitOk;
        }
        // Only long options are split, at the first '=': "--dir=a=b" gives the name "--dir" and
        // the value "a=b". Without '=' the position is npos and the name is the whole argument.
        const std::size_t equals = arg.starts_with("--") ? arg.find('=') : std::string::npos;
        const std::string name = arg.substr(0, equals);
        const OptionSpec* spec = FindOption(syntax, name);
        if (spec == nullptr) {
            return UsageError(syntax, "unknown option '" + QuotedArgument(name) + "'");
        }
        if (!spec->repeatable && parsed.Has(name)) {
            return UsageError(syntax, name + " given twice");
        }
        std::string value;
        if (spec->value_name.empty()) {
            if (equals != std::string::npos) {
                return UsageError(syntax, name + " takes no value");
            }
        } else if (equals != std::string::npos) {
            value = arg.substr(equals + 1);
        } else if (i + 1 < args.size()) {
            // Takes the next argument whatever it looks like, and the increment keeps the loop
            // from reading it again.
            value = args[++i];
        } else {
            return UsageError(syntax, name + " needs " + std::string(spec->value_name));
        }
        parsed.options_.emplace_back(name, std::move(value));
    }
    return std::nullopt;
}

}  // namespace velmofax::cli

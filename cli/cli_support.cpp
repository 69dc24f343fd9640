/*
 * Carries what the commands share: output to the two standard streams, and the steps from option
 * values to program files, engine table and record. Errors are reported as GBK and turned into
 * UTF-8 at the last moment, while raw output passes unconverted. Writes do not report failure to
 * their caller; the first errno is kept in shared state, and FinishStandardOutput, called after
 * the last write, turns it into the exit status.
 */
#include "cli/cli_support.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/program_directory.h"
#include "record/sqlite_store.h"
#include "server/open_record.h"
#include "server/postgres_url.h"
#include "text/byte_text.h"
#include "text/gbk_codec.h"
#include "text/user_error.h"

namespace velmofax::cli {
namespace {

// The reason of the first write to standard output that failed; 0 while none has.
int g_output_error = 0;

}  // namespace

void PrintErrorUtf8(std::string_view utf8_message) {
    // The precision bounds the read, since a string_view need not end in a null byte.
    std::fprintf(stderr, "velmofax-cli: %.*s\n", static_cast<int>(utf8_message.size()),
                 utf8_message.data());
    std::fflush(stderr);
}

void PrintError(std::string_view gbk_message) {
    PrintErrorUtf8(text::Utf8FromGbk(gbk_message));
}

void WriteRaw(std::string_view bytes) {
    if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() && g_output_error == 0) {
        g_output_error = errno;
    }
}

bool FlushStandardOutput() {
    // Cleared so that an errno left by some earlier call is not taken for the reason of this
    // flush.
    errno = 0;
    if (std::fflush(stdout) != 0 && g_output_error == 0) {
        g_output_error = errno;
    }
    // ferror also catches failed writes that bypassed WriteRaw, such as a plain fputs; their
    // reason may stay unknown.
    return !std::ferror(stdout) && g_output_error == 0;
}

// A failed output replaces even a nonzero status: a command that ended with 2 then exits with 1.
int FinishStandardOutput(int status) {
    if (FlushStandardOutput()) {
        return status;
    }
    std::string message = "cannot write standard output";
    if (g_output_error != 0) {
        message += ": ";
        message += std::strerror(g_output_error);
    }
    PrintErrorUtf8(message);
    return kExitFailure;
}

std::string QuotedArgument(std::string_view utf8) {
    // GBK never takes more bytes than UTF-8 for the same text, so a short argument stays whole.
    if (utf8.size() <= text::kMaxQuotedInputBytes) {
        return std::string(utf8);
    }
    return text::Utf8FromGbk(text::QuotedInput(text::GbkFromUtf8(utf8)));
}

host::ProgramFiles ProgramFilesOption(const std::string* dir_option) {
    if (dir_option != nullptr) {
        return host::LocateProgramFiles(std::filesystem::path(*dir_option));
    }
    return host::LocateProgramFiles();
}

std::filesystem::path ProgramDirectoryOption(const std::string* dir_option) {
    return ProgramFilesOption(dir_option).directory;
}

harvest::EngineTable EnginesOf(const host::ProgramFiles& files) {
    return harvest::EngineTable::FromProgramDirectory(files.directory, files.shared_directory);
}

const harvest::Engine& EngineOption(const harvest::EngineTable& engines, std::string_view text) {
    if (const harvest::Engine* engine = engines.FindBySelectorOrName(text)) {
        return *engine;
    }
    std::string message = harvest::UnknownEngineMessage(text);
    message += text::Gbk("\n可用的搜索引擎（名称或选择地址）：");
    for (const harvest::Engine& engine : engines.Engines()) {
        message.append("\n  ").append(engine.Profile().name);
        // Pads in bytes to column 12, with at least two spaces: a 5-byte name gets 7, a 12-byte
        // name gets max(12, 14) - 12 = 2.
        message.append(std::max<std::size_t>(12, engine.Profile().name.size() + 2) -
                           engine.Profile().name.size(),
                       ' ');
        message.append(engine.SelectorKey());
    }
    throw UserError(message);
}

std::optional<int> CheckServerUrlOption(const std::string& url) {
    try {
        server::CheckServerUrl(url);
    } catch (const UserError& error) {
        PrintError(error.what());
        return kExitRefused;
    }
    return std::nullopt;
}

server::OpenedRecord OpenRecordOption(const std::filesystem::path& directory,
                                      const std::string* record_option) {
    return server::OpenRecord(directory, record_option == nullptr ? "" : *record_option,
                              [](const std::string& message) { PrintError(message); });
}

server::OpenedRecord OpenRecordToRead(const std::filesystem::path& directory,
                                      const std::string* record_option) {
    // An empty --record counts as none, matching the empty string OpenRecordOption passes on for a
    // missing one.
    if (record_option == nullptr || record_option->empty()) {
        std::error_code error;
        // With an error_code, exists returns false instead of throwing, so a folder that cannot be
        // examined is reported as holding no record.
        if (!std::filesystem::exists(record::RecordFilePath(directory), error)) {
            throw UserError(text::Gbk("文件夹 ") +
                            text::QuotedInput(text::GbkFromUtf8(directory.string())) +
                            text::Gbk(" 里没有搜索记录（") + std::string(record::kRecordFileName) +
                            text::Gbk("）"));
        }
    }
    return OpenRecordOption(directory, record_option);
}

}  // namespace velmofax::cli

// The progress file and the keyword file: reading any bytes fails only with the program's own
// message, and what the program writes reads back as it was written.

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "files/interval_range.h"
#include "files/keyword_file.h"
#include "files/progress_file.h"
#include "files/unencodable_keywords.h"
#include "fuzz/fuzz_support.h"
#include "text/byte_text.h"
#include "text/memo_lines.h"
#include "text/user_error.h"

namespace {

using velmofax::fuzz::Check;

// Records what a reader hands over. Each field starts unset, so a setter that was not called can
// be told apart from one called with 0, false or an empty text.
struct Recorded final : velmofax::files::ProgressTarget {
    std::optional<std::string> engine_text;
    std::optional<std::int32_t> keyword_index;
    std::optional<bool> dedupe;
    std::optional<int> interval;
    void SetEngineText(const std::string& text) override { engine_text = text; }
    void SetKeywordIndex(std::int32_t index) override { keyword_index = index; }
    void SetDedupe(bool on) override { dedupe = on; }
    void SetInterval(int seconds) override { interval = seconds; }
};

// Runs the parser on raw input. Only UserError is caught, so an exception of another type leaves
// the harness and ends the run as a finding.
void ReadAnyProgressText(std::string_view bytes) {
    Recorded target;
    try {
        velmofax::files::ApplyProgressText(bytes, target);
        // The interval stands for all four values because it is expected to be set last; the check
        // in the catch block relies on the same order.
        Check(target.interval.has_value(), "a read that succeeds applies all four lines");
        Check(*target.interval >= velmofax::files::kMinIntervalSeconds &&
                  *target.interval <= velmofax::files::kMaxIntervalSeconds,
              "the interval is clamped");
    } catch (const velmofax::UserError& error) {
        Check(std::strlen(error.what()) < 300, "the message quotes the line short", error.what());
        Check(!target.interval.has_value(), "a failed read stops before the interval");
    }
}

// Builds a record from the input, writes it and reads it back, either through a real file or in
// memory. Both routes fill the same target, so one comparison serves both.
void RoundTripProgress(std::string_view bytes, bool through_file) {
    // A record from the input: an engine text without line breaks, the rest from the bytes.
    velmofax::files::ProgressRecord record;
    // Zeroed first because the copy below may fill only part of it: a 3-byte input leaves
    // numbers[1] at 0, which gives dedupe off and the interval ClampInterval makes of 0.
    std::int32_t numbers[2] = {0, 0};
    std::memcpy(numbers, bytes.data(), std::min(bytes.size(), sizeof numbers));
    record.keyword_position = numbers[0];
    // Clamped before writing, since reading yields a clamped interval and a value out of range
    // could not come back equal.
    record.interval_seconds = velmofax::files::ClampInterval(numbers[1]);
    record.dedupe = (numbers[1] & 1) != 0;
    for (char c : bytes.substr(std::min(bytes.size(), sizeof numbers))) {
        // The format is read line by line, so a break inside the engine text would push the later
        // values onto the wrong lines.
        if (c != '\r' && c != '\n') {
            record.engine_text += c;
        }
    }
    Recorded target;
    if (through_file) {
        velmofax::files::WriteProgressFile(velmofax::fuzz::ScratchDirectory(), record);
        velmofax::files::ReadProgressFile(velmofax::fuzz::ScratchDirectory(), target);
    } else {
        velmofax::files::ApplyProgressText(velmofax::files::FormatProgressFile(record), target);
    }
    // An unset optional never equals a plain value, so a setter that was not called fails here
    // too.
    Check(target.engine_text == record.engine_text &&
              target.keyword_index == record.keyword_position && target.dedupe == record.dedupe &&
              target.interval == record.interval_seconds,
          "a written progress file reads back as written");
}

void CheckKeywordText(std::string_view bytes, bool through_file) {
    const std::string text = velmofax::files::KeywordTextFromFileBytes(bytes);
    Check(text.find('\0') == std::string::npos, "a zero byte ends the text");
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            // With the LF check below, this allows breaks only as whole pairs: "a\r\nb" passes,
            // while "a\nb" fails at index 1 and a CR as last byte fails the bounds test.
            Check(i + 1 < text.size() && text[i + 1] == '\n', "every CR is followed by LF");
        } else if (text[i] == '\n') {
            Check(i > 0 && text[i - 1] == '\r', "every LF follows a CR");
        }
    }
    Check(velmofax::files::KeywordTextFromFileBytes(text) == text,
          "the list's text reads back as itself");
    if (through_file) {
        velmofax::files::SaveKeywordFile(velmofax::fuzz::ScratchDirectory(), text);
        const std::optional<std::string> loaded =
            velmofax::files::LoadKeywordFile(velmofax::fuzz::ScratchDirectory());
        // An empty optional compares unequal to the text, so a list that does not load fails as
        // well, even when the text is empty.
        Check(loaded == text, "a saved keyword list loads as it was saved");
    }
}

// A keyword list file given on the command line: whatever its bytes, the guess and the reading
// never fail, and the lines named as beyond GBK are lines of the file.
void CheckKeywordFileEncoding(std::string_view bytes) {
    using velmofax::files::KeywordFileEncoding;
    const KeywordFileEncoding guess = velmofax::files::GuessKeywordFileEncoding(bytes);
    const std::string_view utf8 = velmofax::files::WithoutUtf8ByteOrderMark(bytes);
    if (guess == KeywordFileEncoding::kUtf8) {
        // The view is shorter than the input only when a mark was cut off; without one, the bytes
        // themselves must be valid UTF-8.
        Check(utf8.size() < bytes.size() || velmofax::text::IsUtf8(bytes),
              "only a byte-order mark or well-formed UTF-8 is guessed UTF-8");
    }
    // The result is dropped: the call only has to return, even for bytes that are not UTF-8,
    // whatever the guess was.
    velmofax::files::GbkBytesOfFile(bytes, KeywordFileEncoding::kUtf8);
    const std::string text = velmofax::files::KeywordTextFromFileBytes(utf8);
    const std::size_t line_count = velmofax::text::SplitMemoLines(text).size();
    const std::vector<velmofax::files::UnencodableLine> lines =
        velmofax::files::LinesGbkCannotHold(text);
    for (const velmofax::files::UnencodableLine& line : lines) {
        // Line numbers count from 0, so a list of 3 lines allows 0 to 2. The count comes from the
        // same text that was searched, which keeps the two comparable.
        Check(line.line < line_count, "a line named is a line of the list");
    }
    if (!lines.empty()) {
        Check(velmofax::files::UnencodableLinesMessage(lines).size() < 2000,
              "the message quotes a few lines, short");
    }
}

}  // namespace

// The last byte picks the file route (0, 64, 128 or 192), while the record's numbers come from the
// first eight, so in longer inputs the two vary independently.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes = velmofax::fuzz::Bytes(data, size);
    // Files cost a flush, a rename and a megabyte of buffer each: one input in 64 goes through
    // them.
    const bool through_file = size > 0 && data[size - 1] % 64 == 0;
    ReadAnyProgressText(bytes);
    RoundTripProgress(bytes, through_file);
    CheckKeywordText(bytes, through_file);
    CheckKeywordFileEncoding(bytes);
    return 0;
}

// The memo line splitter against a plain reference of its rule, and the GBK conversions: no
// failure on any bytes, valid UTF-8 out, and a text that went through once stays as it is.

#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "text/byte_text.h"
#include "text/gbk_codec.h"
#include "text/memo_lines.h"

namespace {

using velmofax::fuzz::Check;

// The rule in the plainest words: lines end at LF; a CR right before the LF goes with it; the
// empty piece after the last LF is no line; each line keeps its first 4096 bytes.
std::vector<std::string> ReferenceLines(std::string_view text) {
    std::vector<std::string> lines;
    std::string line;
    bool open = false;
    for (char c : text) {
        if (c == '\n') {
            if (!line.empty() && line.back() == '\r') {
                line.pop_back();
            }
            lines.push_back(line.substr(0, velmofax::text::kMaxMemoLineBytes));
            line.clear();
            open = false;
        } else {
            line += c;
            open = true;
        }
    }
    if (open) {
        lines.push_back(line.substr(0, velmofax::text::kMaxMemoLineBytes));
    }
    return lines;
}

void CheckLines(std::string_view text) {
    const std::vector<std::string> lines = velmofax::text::SplitMemoLines(text);
    Check(lines == ReferenceLines(text), "lines as the rule says");
    std::vector<std::string> visited;
    velmofax::text::ForEachMemoLine(text,
                                    [&](std::string_view line) { visited.emplace_back(line); });
    Check(visited == lines, "ForEachMemoLine visits what SplitMemoLines gives");
    // Lines without CR and LF, each under the cut, come back from their joined form unchanged.
    bool plain = true;
    for (const std::string& line : lines) {
        plain = plain && line.find_first_of("\r\n") == std::string::npos &&
                line.size() < velmofax::text::kMaxMemoLineBytes;
    }
    if (plain) {
        Check(velmofax::text::SplitMemoLines(velmofax::text::JoinMemoLines(lines)) == lines,
              "joined lines split back into themselves");
    }
}

void CheckGbk(std::string_view bytes) {
    using namespace velmofax::text;
    const std::string utf8 = Utf8FromGbk(bytes);
    Check(IsUtf8(utf8), "GBK turns into valid UTF-8");
    const std::u16string utf16 = Utf16FromGbk(bytes);
    Check(Utf8FromGbk(GbkFromUtf16(utf16)) == Utf8FromGbk(GbkFromUtf8(utf8)),
          "UTF-16 and UTF-8 give the same GBK");
    // One trip through Unicode makes text GBK can hold; a second trip changes nothing.
    const std::string once = GbkFromUtf8(utf8);
    Check(GbkFromUtf8(Utf8FromGbk(once)) == once, "GBK text stays as it is through Unicode", once);
    // Arbitrary bytes as UTF-8 or UTF-16 (unpaired surrogates and all) convert without failing.
    Check(IsUtf8(Utf8FromGbk(GbkFromUtf8(bytes))), "any bytes as UTF-8 convert");
    std::u16string units(bytes.size() / 2, u'\0');
    for (std::size_t i = 0; i < units.size(); ++i) {
        units[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                         static_cast<unsigned char>(bytes[2 * i + 1]) << 8);
    }
    Check(IsUtf8(Utf8FromGbk(GbkFromUtf16(units))), "any UTF-16 units convert");
    // The quote of a message: at most 200 bytes and "…", never a character split.
    const std::string quoted = QuotedInput(bytes);
    if (bytes.size() <= kMaxQuotedInputBytes) {
        Check(quoted == bytes, "a short text is quoted whole");
    } else {
        const std::string_view kept = std::string_view(quoted).substr(0, quoted.size() - 2);
        Check(quoted.ends_with("\xA1\xAD") && kept.size() >= kMaxQuotedInputBytes - 1 &&
                  kept.size() <= kMaxQuotedInputBytes && bytes.starts_with(kept),
              "a long text is quoted by its start and an ellipsis");
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes = velmofax::fuzz::Bytes(data, size);
    CheckLines(bytes);
    CheckGbk(bytes);
    return 0;
}

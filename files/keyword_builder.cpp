#include "files/keyword_builder.h"

#include <vector>

#include "host/atomic_file.h"
#include "text/gbk_codec.h"
#include "text/memo_lines.h"

namespace velmofax::files {
namespace {

constexpr std::string_view kLineBreak = "\r\n";

bool EndsWithLineBreak(std::string_view text) {
    return !text.empty() && text.back() == '\n';
}

}  // namespace

std::string DefaultCategoryText() {
    return text::Gbk("广州 服装\r\n广州 服饰\r\n广州 制衣\r\n广州 时装\r\n");
}

std::string DefaultMarkerText() {
    return text::Gbk("传真：\r\nFAX：\r\n\r\n");
}

// The window's memos hand over their text with CR LF breaks only, so SplitMemoLines' lone-LF
// rule never fires for them; sharing it keeps the line-length cap every other memo has.
std::string CreateKeywordLines(std::string_view category_text, std::string_view marker_text) {
    const std::vector<std::string> categories = text::SplitMemoLines(category_text);
    const std::vector<std::string> markers = text::SplitMemoLines(marker_text);
    std::string result;
    for (const std::string& category : categories) {
        for (const std::string& marker : markers) {
            result += category;
            result += ' ';
            result += marker;
            result += kLineBreak;
        }
    }
    return result;
}

std::string AppendLines(std::string_view keyword_list_text, std::string_view result_text) {
    std::string list(keyword_list_text);
    bool first = true;
    text::ForEachMemoLine(result_text, [&](std::string_view line) {
        if (first && !list.empty() && !EndsWithLineBreak(list)) {
            list += kLineBreak;
        }
        first = false;
        list += line;
        list += kLineBreak;
    });
    return list;
}

void SaveKeywordListFile(const std::filesystem::path& path, std::string_view result_text) {
    host::WriteFileAtomically(path, result_text);
}

}  // namespace velmofax::files

// velmofaxengines.ini, host lines and profile sections: any bytes give either a table whose
// engines can all be chosen and asked, or the program's message naming the line.

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "harvest/engine_profiles.h"
#include "harvest/engine_settings_file.h"
#include "harvest/keyword_encoding.h"
#include "text/gbk_codec.h"
#include "text/memo_lines.h"
#include "text/user_error.h"

namespace {

using velmofax::fuzz::Check;
namespace harvest = velmofax::harvest;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view content = velmofax::fuzz::Bytes(data, size);
    std::vector<harvest::EngineProfile> profiles;
    try {
        profiles = harvest::ParseEngineSettings(content, "velmofaxengines.ini");
    } catch (const velmofax::UserError& error) {
        const std::string_view message = error.what();
        Check(message.starts_with(velmofax::text::Gbk("引擎设置文件 velmofaxengines.ini 第 ")),
              "a bad file is named", message);
        // The file, the line number and the longest reason, and at most 200 bytes of the line.
        Check(message.size() < 500, "the line is quoted short", message);
        return 0;
    }
    Check(profiles.size() >= harvest::kOriginalEngineCount, "the ten built-in engines stay");
    const std::span<const harvest::EngineProfile> built_in = harvest::EngineProfiles();
    for (std::size_t i = 0; i < harvest::kOriginalEngineCount; ++i) {
        Check(profiles[i].name == built_in[i].name && profiles[i].built_in,
              "the ten built-in engines keep their places");
    }
    // An engine of today may step aside for a file's engine with its selector text; the others
    // follow the ten in their order.
    std::size_t next = harvest::kOriginalEngineCount;
    for (std::size_t i = harvest::kOriginalEngineCount; i < built_in.size(); ++i) {
        if (next < profiles.size() && profiles[next].name == built_in[i].name) {
            Check(profiles[next].built_in, "an engine of today stays built in");
            ++next;
        }
    }
    for (std::size_t i = next; i < profiles.size(); ++i) {
        Check(!profiles[i].built_in, "the file's engines follow the built-in ones");
    }
    const harvest::EngineTable table(profiles);
    std::set<std::string> keys;
    std::set<std::string> names;
    const std::vector<std::string> lines = velmofax::text::SplitMemoLines(content);
    for (const harvest::Engine& engine : table.Engines()) {
        Check(keys.insert(engine.SelectorKey()).second, "no two engines share a selector text",
              engine.SelectorKey());
        Check(names.insert(engine.Profile().name).second, "no two engines share a name");
        Check(table.Find(engine.SelectorKey()) == &engine, "every engine can be chosen");
        const std::string keyword = harvest::KeywordText("abc", engine.SelectorKey(), table);
        const std::string address =
            engine.Base(keyword) +
            engine.PageSuffix(engine.StartIndex(), harvest::PageKind::kFirst);
        Check(address.starts_with(engine.QueryAddress()), "addresses start at the query address");
        for (char c : address) {
            Check(c > 0x20 && c < 0x7F, "addresses are visible ASCII", address);
        }
        if (!engine.Profile().built_in) {
            Check(!engine.Profile().next_page.Empty() || !engine.Profile().next_page_links.empty(),
                  "a new engine has a next-page rule");
        }
        engine.OffersNextPage(lines);
    }
    return 0;
}

// The record's CSV export: finds whose texts come from the fuzzer's bytes (cut at 0x1F bytes,
// eight texts a find) are written through a real file, and the file, read back by a plain
// RFC 4180 reader, must hold the header and then each find's cells in column order, exactly,
// with the apostrophe in front of a cell that a spreadsheet would take for a formula.

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "export/csv_find_writer.h"
#include "export/export_columns.h"
#include "fuzz/fuzz_support.h"
#include "text/user_error.h"

namespace {

using velmofax::fuzz::Check;
using Rows = std::vector<std::vector<std::string>>;

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The whole text as records of fields: CR LF ends a record; a field in double quotes holds
// anything, a doubled quote standing for one; any other field holds no comma, quote, CR or LF.
// Nothing when the text breaks these rules.
std::optional<Rows> ReadCsv(std::string_view text) {
    Rows rows;
    std::size_t at = 0;
    while (at < text.size()) {
        std::vector<std::string> row;
        while (true) {
            std::string field;
            if (at < text.size() && text[at] == '"') {
                ++at;
                while (true) {
                    if (at >= text.size()) {
                        return std::nullopt;
                    }
                    if (text[at] == '"') {
                        if (at + 1 < text.size() && text[at + 1] == '"') {
                            field += '"';
                            at += 2;
                            continue;
                        }
                        ++at;
                        break;
                    }
                    field += text[at++];
                }
            } else {
                while (at < text.size() && text[at] != ',' && text[at] != '\r') {
                    if (text[at] == '"' || text[at] == '\n') {
                        return std::nullopt;
                    }
                    field += text[at++];
                }
            }
            row.push_back(std::move(field));
            if (at < text.size() && text[at] == ',') {
                ++at;
                continue;
            }
            if (text.substr(at, 2) != "\r\n") {
                return std::nullopt;
            }
            at += 2;
            break;
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

// What a cell should read as in the file.
std::string Shown(std::string_view cell) {
    if (!cell.empty() &&
        std::string_view("=+-@\t\r").find(cell.front()) != std::string_view::npos) {
        return "'" + std::string(cell);
    }
    return std::string(cell);
}

// The international form's cell: a "+" and digits, or digits alone, are written as a formula of
// their text, so a spreadsheet shows them as written and never as a numeric value.
std::string ShownNumberAsText(std::string_view cell) {
    const std::string_view digits = cell.starts_with('+') ? cell.substr(1) : cell;
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) {
        return Shown(cell);
    }
    return "=\"" + std::string(cell) + "\"";
}

std::vector<std::string_view> Texts(std::string_view bytes) {
    std::vector<std::string_view> texts;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= bytes.size(); ++i) {
        if (i == bytes.size() || bytes[i] == '\x1F') {
            texts.push_back(bytes.substr(start, i - start));
            start = i + 1;
        }
    }
    return texts;
}

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace velmofax::exporting;
    using velmofax::record::FoundNumber;
    using velmofax::record::PhoneType;
    const std::vector<std::string_view> texts = Texts(velmofax::fuzz::Bytes(data, size));
    std::vector<FoundNumber> finds;
    for (std::size_t i = 0; i + 8 <= texts.size(); i += 8) {
        FoundNumber find;
        find.number = texts[i];
        find.facts.e164 = texts[i + 1];
        find.facts.region = texts[i + 2];
        find.keyword = texts[i + 3];
        find.engine_text = texts[i + 4];
        find.address = texts[i + 5];
        find.source_line = texts[i + 6];
        find.found_at = texts[i + 7];
        // The extension cell is written as text like the international form; the company as
        // any text.
        find.extension = texts[i + 1];
        find.company = texts[i + 3];
        // Lengths pick what the texts cannot: validity, type and page index.
        find.facts.valid = texts[i].size() % 2 == 1;
        find.facts.type = static_cast<PhoneType>(texts[i + 1].size() % 12);
        find.page_index = static_cast<std::int32_t>(texts[i + 2].size()) - 1;
        find.kind = static_cast<velmofax::harvest::ContactKind>(texts[i + 3].size() % 5);
        finds.push_back(std::move(find));
    }

    const std::filesystem::path file = velmofax::fuzz::ScratchDirectory() / "finds.csv";
    try {
        CsvFindWriter writer(file);
        for (const FoundNumber& find : finds) {
            writer.Add(find);
        }
        writer.Commit();
    } catch (const velmofax::UserError& error) {
        velmofax::fuzz::Fail("the export failed", error.what());
    }

    const std::string content = ReadFile(file);
    Check(content.starts_with(kByteOrderMark), "the file starts with a byte-order mark");
    const std::optional<Rows> rows =
        ReadCsv(std::string_view(content).substr(kByteOrderMark.size()));
    Check(rows.has_value(), "the file is CSV", content);
    Check(rows->size() == finds.size() + 1, "a header and a row per find", content);
    for (std::size_t r = 0; r < rows->size(); ++r) {
        const std::vector<std::string>& row = (*rows)[r];
        Check(row.size() == kExportColumnCount, "every row has every column", content);
        std::string page_number;
        std::array<std::string_view, kExportColumnCount> cells = kExportColumns;
        if (r > 0) {
            cells = ExportCells(finds[r - 1], page_number);
        }
        for (std::size_t c = 0; c < kExportColumnCount; ++c) {
            const std::string expected = r > 0 && (c == kE164Column || c == kExtensionColumn)
                                             ? ShownNumberAsText(cells[c])
                                             : Shown(cells[c]);
            Check(row[c] == expected, "a cell reads back as written", row[c]);
        }
    }
    return 0;
}

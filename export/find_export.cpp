#include "export/find_export.h"

#include <string>

#include "export/csv_find_writer.h"
#include "export/text_find_writer.h"
#include "text/gbk_codec.h"
#include "text/user_error.h"

namespace velmofax::exporting {
namespace {

constexpr std::string_view kUnknownFormat = "无法导出到 ";
constexpr std::string_view kUnknownFormatEnd = "：请用扩展名 .txt、.csv 或 .xlsx 选择文件格式。";

}  // namespace

ExportFormat ExportFormatFor(const std::filesystem::path& target) {
    std::string extension = target.extension().string();
    // Only ASCII letters are folded, whatever the locale: ".XLSX" becomes ".xlsx".
    for (char& c : extension) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    // The extension includes its dot and is the last one only, so "a.csv.txt" is text; a name
    // without one is empty here and reaches the throw.
    if (extension == ".txt") {
        return ExportFormat::kText;
    }
    if (extension == ".csv") {
        return ExportFormat::kCsv;
    }
    if (extension == ".xlsx") {
        return ExportFormat::kXlsx;
    }
    throw UserError(
        text::Gbk(std::string(kUnknownFormat) + target.string() + std::string(kUnknownFormatEnd)));
}

std::unique_ptr<FindWriter> OpenFindWriter(const std::filesystem::path& target,
                                           const ExportOptions& options) {
    switch (ExportFormatFor(target)) {
        case ExportFormat::kText:
            return std::make_unique<TextFindWriter>(target);
        case ExportFormat::kCsv:
            return std::make_unique<CsvFindWriter>(target);
        case ExportFormat::kXlsx:
            return std::make_unique<XlsxFindWriter>(target, options.xlsx_rows_per_sheet);
    }
    return nullptr;
}

std::int64_t ExportFinds(record::HarvestStore& store, const record::FindFilter& filter,
                         const std::filesystem::path& target, const ExportOptions& options) {
    std::unique_ptr<FindWriter> writer = OpenFindWriter(target, options);
    std::int64_t rows = 0;
    store.ForEachFind(filter, [&](const record::FoundNumber& find) {
        if (writer->Takes(find)) {
            writer->Add(find);
            ++rows;
        }
    });
    writer->Commit();
    return rows;
}

}  // namespace velmofax::exporting

#include "export/csv_find_writer.h"

#include "export/export_columns.h"

namespace velmofax::exporting {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool StartsLikeFormula(std::string_view cell) {
    if (cell.empty()) {
        return false;
    }
    switch (cell.front()) {
        case '=':
        case '+':
        case '-':
        case '@':
        case '\t':
        case '\r':
            return true;
        default:
            return false;
    }
}

}  // namespace

void AppendCsvField(std::string& row, std::string_view cell) {
    const bool guard = StartsLikeFormula(cell);
    const bool quote = cell.find_first_of(",\"\r\n") != std::string_view::npos;
    if (quote) {
        row += '"';
    }
    // Inside the opening quote, so that the apostrophe belongs to the field's content: -1,"a"
    // becomes "'-1,""a""".
    if (guard) {
        row += '\'';
    }
    if (quote) {
        for (char c : cell) {
            if (c == '"') {
                row += '"';
            }
            row += c;
        }
        row += '"';
    } else {
        row += cell;
    }
}

void AppendCsvNumberAsText(std::string& row, std::string_view cell) {
    // One leading "+" is optional here: bare digits are wrapped too, while a lone "+" or an empty
    // cell falls back to AppendCsvField.
    const std::string_view digits = cell.starts_with('+') ? cell.substr(1) : cell;
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) {
        AppendCsvField(row, cell);
        return;
    }
    // For +86 the bytes are "=""+86""", which a CSV reader unquotes to ="+86".
    row += "\"=\"\"";
    row += cell;
    row += "\"\"\"";
}

CsvFindWriter::CsvFindWriter(const std::filesystem::path& target) : file_(target) {
    row_ = kByteOrderMark;
    for (std::size_t i = 0; i < kExportColumns.size(); ++i) {
        if (i > 0) {
            row_ += ',';
        }
        AppendCsvField(row_, kExportColumns[i]);
    }
    row_ += "\r\n";
    file_.Write(row_);
}

void CsvFindWriter::Add(const record::FoundNumber& find) {
    const auto cells = ExportCells(find, page_number_);
    row_.clear();
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (i > 0) {
            row_ += ',';
        }
        // Digits a spreadsheet would read as a number, losing a leading 0 or the "+".
        if (i == kE164Column || i == kExtensionColumn) {
            AppendCsvNumberAsText(row_, cells[i]);
        } else {
            AppendCsvField(row_, cells[i]);
        }
    }
    row_ += "\r\n";
    file_.Write(row_);
}

void CsvFindWriter::Commit() {
    file_.Commit();
}

}  // namespace velmofax::exporting

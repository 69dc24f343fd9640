#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "export/find_writer.h"
#include "host/atomic_file.h"

namespace velmofax::exporting {

// The export columns as CSV: UTF-8 with a byte-order mark (so spreadsheets take it for UTF-8),
// a header row, CR LF line ends, fields quoted as RFC 4180 says.
class CsvFindWriter final : public FindWriter {
public:
    explicit CsvFindWriter(const std::filesystem::path& target);
    void Add(const record::FoundNumber& find) override;
    void Commit() override;

private:
    host::AtomicFile file_;
    std::string row_;
    std::string page_number_;
};

// One cell as a CSV field, appended to `row`. A cell that begins with "=", "+", "-", "@", a tab
// or a CR gets an apostrophe in front, so that a spreadsheet shows it rather than running it as
// a formula (a page's text is anyone's to write). A field with a comma, a quote or a line break
// is quoted, its quotes doubled.
void AppendCsvField(std::string& row, std::string_view cell);

// A number that must stay text, as the E.164 form ("+8675512345678") must: a cell of a "+" and
// digits goes as the formula ="+8675512345678", quoted as a field with quotes is, which Excel and
// LibreOffice show as the text +8675512345678, with no mark in front and not as a numeric value
// (which would drop the "+" and show 8.68E+12). Its own program-made digits are no formula risk.
// Any other cell goes as AppendCsvField writes it.
void AppendCsvNumberAsText(std::string& row, std::string_view cell);

}  // namespace velmofax::exporting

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

}  // namespace velmofax::exporting

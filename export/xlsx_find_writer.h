#pragma once

#include <array>
#include <cstddef>
#include <filesystem>
#include <string>

#include "export/export_columns.h"
#include "export/find_writer.h"
#include "host/atomic_file.h"

struct lxw_workbook;
struct lxw_worksheet;
struct lxw_format;

namespace velmofax::exporting {

// A worksheet holds 1,048,576 rows; one is the header.
inline constexpr std::size_t kXlsxDataRowsPerSheet = 1048575;

// The export columns as an Excel workbook: a bold header row that stays in view when scrolling,
// every cell text (so a number keeps its leading 0) but the page index, columns as wide as their
// content (up to a limit). Rows beyond a sheet's capacity go on to a further sheet, which starts
// with the header again. Rows go to disk as they come, so a million of them take no more memory
// than ten.
class XlsxFindWriter final : public FindWriter {
public:
    explicit XlsxFindWriter(const std::filesystem::path& target,
                            std::size_t data_rows_per_sheet = kXlsxDataRowsPerSheet);
    ~XlsxFindWriter() override;
    XlsxFindWriter(const XlsxFindWriter&) = delete;
    XlsxFindWriter& operator=(const XlsxFindWriter&) = delete;

    void Add(const record::FoundNumber& find) override;
    void Commit() override;

private:
    void StartSheet();
    void FinishSheet();
    void FitColumns();
    void WriteText(std::size_t column, std::string_view text, lxw_format* format);
    void Check(int error);

    std::filesystem::path target_;
    host::AtomicFile file_;
    std::size_t rows_per_sheet_;
    lxw_workbook* workbook_ = nullptr;
    lxw_worksheet* sheet_ = nullptr;
    lxw_format* header_format_ = nullptr;
    std::size_t sheets_ = 0;
    std::size_t row_ = 0;  // the next row of the current sheet
    std::array<std::size_t, kExportColumnCount> widths_{};
    std::string cell_;
    std::string page_number_;
};

}  // namespace velmofax::exporting

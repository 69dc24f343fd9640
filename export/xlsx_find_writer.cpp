#include "export/xlsx_find_writer.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "text/gbk_codec.h"
#include "text/user_error.h"

namespace velmofax::exporting {
namespace {

// The first sheet's name, and the stem of the further ones ("号码2", "号码3", ...).
constexpr std::string_view kSheetName = "号码";
// Widest column, in characters of the default font: long page lines and addresses stay
// readable without pushing the other columns off the screen.
constexpr std::size_t kMaxColumnWidth = 60;
// The most characters a cell takes.
constexpr std::size_t kMaxCellCharacters = 32767;

// Display width of UTF-8 text: Chinese and the other characters of three or four bytes take
// two columns, the rest one.
std::size_t DisplayWidth(std::string_view text) {
    std::size_t width = 0;
    for (char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x80) {
            ++width;
        } else if (b >= 0xE0) {
            width += 2;
        } else if (b >= 0xC0) {
            ++width;
        }
    }
    return width;
}

// At most kMaxCellCharacters characters, cut between characters.
std::string_view CellText(std::string_view text) {
    std::size_t characters = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 &&
            ++characters > kMaxCellCharacters) {
            return text.substr(0, i);
        }
    }
    return text;
}

}  // namespace

XlsxFindWriter::XlsxFindWriter(const std::filesystem::path& target, std::size_t data_rows_per_sheet)
    : target_(target),
      file_(target),
      rows_per_sheet_(std::max<std::size_t>(1, data_rows_per_sheet)) {
    // The library's own scratch files go beside the target, where the space for it is needed
    // anyway, rather than into a /tmp that may live in memory.
    const std::filesystem::path folder = file_.TemporaryPath().parent_path();
    std::string scratch = folder.empty() ? std::string(1, '.') : folder.string();
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    options.tmpdir = scratch.data();
    workbook_ = workbook_new_opt(file_.TemporaryPath().c_str(), &options);
    if (workbook_ == nullptr) {
        throw UserError(host::FileErrorMessage("Cannot create file", target_, 0));
    }
    header_format_ = workbook_add_format(workbook_);
    format_set_bold(header_format_);
    StartSheet();
}

XlsxFindWriter::~XlsxFindWriter() {
    // Without Commit(): drop what was written; the AtomicFile removes its temporary file.
    if (workbook_ != nullptr) {
        lxw_workbook_free(workbook_);
    }
}

void XlsxFindWriter::Check(int error) {
    if (error != LXW_NO_ERROR) {
        std::string message = host::FileErrorMessage("Cannot write file", target_, 0);
        message += ": ";
        message += text::GbkFromUtf8(lxw_strerror(static_cast<lxw_error>(error)));
        throw UserError(message);
    }
}

void XlsxFindWriter::WriteText(std::size_t column, std::string_view text, lxw_format* format) {
    const std::string_view cell = CellText(text);
    widths_[column] = std::max(widths_[column], DisplayWidth(cell));
    cell_.assign(cell);
    Check(worksheet_write_string(sheet_, static_cast<lxw_row_t>(row_),
                                 static_cast<lxw_col_t>(column), cell_.c_str(), format));
}

void XlsxFindWriter::FinishSheet() {
    FitColumns();
    // The library keeps a sheet's rows in a scratch file and does not notice when writing it
    // fails (a full disk): it would go on to pack a cut-off sheet and call that a success.
    FILE* rows = sheet_->optimize_tmpfile;
    if (rows != nullptr && (std::fflush(rows) != 0 || std::ferror(rows) != 0)) {
        const int error_number = errno != 0 ? errno : EIO;
        throw UserError(host::FileErrorMessage("Cannot write file", target_, error_number));
    }
}

void XlsxFindWriter::StartSheet() {
    if (sheet_ != nullptr) {
        FinishSheet();
    }
    ++sheets_;
    std::string name(kSheetName);
    if (sheets_ > 1) {
        name += std::to_string(sheets_);
    }
    sheet_ = workbook_add_worksheet(workbook_, name.c_str());
    if (sheet_ == nullptr) {
        Check(LXW_ERROR_MEMORY_MALLOC_FAILED);
    }
    worksheet_freeze_panes(sheet_, 1, 0);
    // The numbers are text on purpose (the leading 0 stays); no warning triangle on each.
    Check(worksheet_ignore_errors(sheet_, LXW_IGNORE_NUMBER_STORED_AS_TEXT, "A1:B1048576"));
    widths_.fill(0);
    row_ = 0;
    for (std::size_t column = 0; column < kExportColumns.size(); ++column) {
        WriteText(column, kExportColumns[column], header_format_);
    }
    row_ = 1;
}

void XlsxFindWriter::FitColumns() {
    for (std::size_t column = 0; column < widths_.size(); ++column) {
        const double width = static_cast<double>(std::min(widths_[column], kMaxColumnWidth) + 2);
        Check(worksheet_set_column(sheet_, static_cast<lxw_col_t>(column),
                                   static_cast<lxw_col_t>(column), width, nullptr));
    }
}

void XlsxFindWriter::Add(const record::FoundNumber& find) {
    if (row_ > rows_per_sheet_) {
        StartSheet();
    }
    const auto cells = ExportCells(find, page_number_);
    for (std::size_t column = 0; column < cells.size(); ++column) {
        if (column == kPageNumberColumn) {
            if (find.page_index < 0) {
                continue;  // not known: the cell stays empty
            }
            widths_[column] = std::max(widths_[column], DisplayWidth(cells[column]));
            Check(worksheet_write_number(sheet_, static_cast<lxw_row_t>(row_),
                                         static_cast<lxw_col_t>(column),
                                         static_cast<double>(PageNumber(find)), nullptr));
        } else {
            WriteText(column, cells[column], nullptr);
        }
    }
    ++row_;
}

void XlsxFindWriter::Commit() {
    FinishSheet();
    lxw_workbook* workbook = workbook_;
    workbook_ = nullptr;  // closed (and freed) below, whatever it says
    Check(workbook_close(workbook));
    file_.Commit();
}

}  // namespace velmofax::exporting

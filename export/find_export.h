#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>

#include "export/find_writer.h"
#include "export/xlsx_find_writer.h"
#include "record/harvest_store.h"

namespace velmofax::exporting {

enum class ExportFormat { kText, kCsv, kXlsx };

// The format a file's extension asks for: .txt, .csv or .xlsx, in any letter case. Any other
// throws UserError naming the file.
ExportFormat ExportFormatFor(const std::filesystem::path& target);

struct ExportOptions {
    std::size_t xlsx_rows_per_sheet = kXlsxDataRowsPerSheet;
};

// A writer for the target's format.
std::unique_ptr<FindWriter> OpenFindWriter(const std::filesystem::path& target,
                                           const ExportOptions& options = {});

// The finds that pass the filter, into the target in its extension's format, replacing it as a
// whole; returns how many rows were written. A failure (of the record or of the file) throws
// UserError and leaves the old target as it was.
std::int64_t ExportFinds(record::HarvestStore& store, const record::FindFilter& filter,
                         const std::filesystem::path& target, const ExportOptions& options = {});

}  // namespace velmofax::exporting

#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "record/harvest_store.h"

namespace velmofax::exporting {

// The columns of a spreadsheet export, in order (UTF-8).
// Columns are added at the end, so that a script reading them by place keeps working.
inline constexpr std::size_t kExportColumnCount = 14;
inline constexpr std::array<std::string_view, kExportColumnCount> kExportColumns{
    "传真号码", "国际格式", "地区", "类型", "有效",     "关键字", "搜索引擎",
    "页码",     "网页地址", "原文", "时间", "联系方式", "分机",   "公司",
};
inline constexpr std::size_t kE164Column = 1;
inline constexpr std::size_t kPageNumberColumn = 7;
inline constexpr std::size_t kExtensionColumn = 12;

// The page a find was on as an export shows it: counted from 1 (the record keeps the page index,
// from 0).
inline std::int64_t PageNumber(const record::FoundNumber& find) {
    return std::int64_t{find.page_index} + 1;
}

// A find's cells in column order, pointing into the find (and into `page_number`, which holds
// PageNumber as text): the number, E.164 form, region, type text, "是"/"否", keyword, engine
// name (the selector's text for an engine without one), page number (empty when the page index
// is negative: not known), address, page line, time, the contact kind's text (传真, 电话, ...),
// extension, company.
std::array<std::string_view, kExportColumnCount> ExportCells(const record::FoundNumber& find,
                                                             std::string& page_number);

}  // namespace velmofax::exporting

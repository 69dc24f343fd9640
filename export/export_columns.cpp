#include "export/export_columns.h"

#include "record/contact_key.h"

namespace velmofax::exporting {

std::array<std::string_view, kExportColumnCount> ExportCells(const record::FoundNumber& find,
                                                             std::string& page_number) {
    // A number the record does not hold has no page to name.
    if (find.page_index >= 0) {
        page_number = std::to_string(PageNumber(find));
    } else {
        page_number.clear();
    }
    return {
        find.number,
        find.facts.e164,
        find.facts.region,
        record::PhoneTypeText(find.facts.type),
        find.facts.valid ? std::string_view("是") : std::string_view("否"),
        find.keyword,
        find.engine_name.empty() ? std::string_view(find.engine_text)
                                 : std::string_view(find.engine_name),
        page_number,
        find.address,
        find.source_line,
        find.found_at,
        record::ContactKindText(find.kind),
        find.extension,
        find.company,
    };
}

}  // namespace velmofax::exporting

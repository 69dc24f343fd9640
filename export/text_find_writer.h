#pragma once

#include <filesystem>

#include "export/find_writer.h"
#include "host/atomic_file.h"

namespace velmofax::exporting {

// The numbers alone, one a line, GBK, each line ended by CR LF, no byte-order mark: the same
// bytes as 保存 writes for the same numbers, which the merge and the Windows edition read. Fax
// numbers only, as 保存 writes: the other kinds go to CSV and XLSX.
class TextFindWriter final : public FindWriter {
public:
    explicit TextFindWriter(const std::filesystem::path& target);
    bool Takes(const record::FoundNumber& find) const override;
    void Add(const record::FoundNumber& find) override;
    void Commit() override;

private:
    host::AtomicFile file_;
    std::string line_;
};

}  // namespace velmofax::exporting

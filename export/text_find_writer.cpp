#include "export/text_find_writer.h"

#include "text/gbk_codec.h"

namespace velmofax::exporting {

TextFindWriter::TextFindWriter(const std::filesystem::path& target) : file_(target) {}

bool TextFindWriter::Takes(const record::FoundNumber& find) const {
    return find.kind == harvest::ContactKind::kFax;
}

void TextFindWriter::Add(const record::FoundNumber& find) {
    if (!Takes(find)) {
        return;
    }
    // Numbers are digits and "-", the same in UTF-8 and GBK; convert anyway should an odd one
    // ever reach the record.
    line_ = text::GbkFromUtf8(find.number);
    line_ += "\r\n";
    file_.Write(line_);
}

void TextFindWriter::Commit() {
    file_.Commit();
}

}  // namespace velmofax::exporting

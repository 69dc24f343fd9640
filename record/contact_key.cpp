#include "record/contact_key.h"

namespace velmofax::record {

std::string ContactKey(harvest::ContactKind kind, std::string_view number, std::string_view e164,
                       std::string_view extension) {
    if (kind == harvest::ContactKind::kEmail) {
        return std::string(number);
    }
    std::string key(e164.empty() ? number : e164);
    if (!extension.empty()) {
        key += ";ext=";
        key += extension;
    }
    return key;
}

harvest::ContactKind ContactKindFromStored(std::string_view name) {
    return harvest::ContactKindNamed(name).value_or(harvest::ContactKind::kFax);
}

}  // namespace velmofax::record

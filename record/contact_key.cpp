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

std::string_view ContactKindText(harvest::ContactKind kind) {
    switch (kind) {
        case harvest::ContactKind::kFax:
            return "传真";
        case harvest::ContactKind::kPhone:
            return "电话";
        case harvest::ContactKind::kMobile:
            return "手机";
        case harvest::ContactKind::kHotline:
            return "400/800";
        case harvest::ContactKind::kEmail:
            return "电子邮件";
    }
    return "传真";
}

harvest::ContactKind ContactKindFromStored(std::string_view name) {
    return harvest::ContactKindNamed(name).value_or(harvest::ContactKind::kFax);
}

}  // namespace velmofax::record

#pragma once

#include <string>
#include <string_view>

#include "harvest/contact_extractor.h"

namespace velmofax::record {

// What tells one contact from another across runs (UTF-8): a number's E.164 form (its normal
// form when it has none) with ";ext=" and its extension when it has one; an e-mail's address.
// The record keeps it with every find (finds.contact_key).
std::string ContactKey(harvest::ContactKind kind, std::string_view number, std::string_view e164,
                       std::string_view extension);

// The kind as users read it (UTF-8): "传真", "电话", "手机", "400/800", "电子邮件".
std::string_view ContactKindText(harvest::ContactKind kind);

// The kind a stored name stands for; a name this program does not know (from a newer record)
// reads as fax, the kind every find had before kinds were kept.
harvest::ContactKind ContactKindFromStored(std::string_view name);

}  // namespace velmofax::record

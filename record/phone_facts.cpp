#include "record/phone_facts.h"

#include <phonenumbers/geocoding/phonenumber_offline_geocoder.h>
#include <phonenumbers/phonenumberutil.h>
#include <unicode/locid.h>

#include <array>

namespace velmofax::record {
namespace {

using i18n::phonenumbers::PhoneNumber;
using i18n::phonenumbers::PhoneNumberUtil;

// Enough for the numbers of a long run's recent pages; cleared as a whole when full.
constexpr std::size_t kRecentLimit = 8192;

constexpr std::array<std::string_view, 12> kTypeTexts{
    "固定电话",            // kFixedLine
    "移动电话",            // kMobile
    "固定电话或移动电话",  // kFixedLineOrMobile
    "免费电话",            // kTollFree
    "付费电话",            // kPremiumRate
    "分摊付费电话",        // kSharedCost
    "网络电话",            // kVoip
    "个人号码",            // kPersonalNumber
    "寻呼机",              // kPager
    "统一号码",            // kUan
    "语音信箱",            // kVoicemail
    "未知",                // kUnknown
};

PhoneType TypeOf(PhoneNumberUtil::PhoneNumberType type) {
    switch (type) {
        case PhoneNumberUtil::FIXED_LINE:
            return PhoneType::kFixedLine;
        case PhoneNumberUtil::MOBILE:
            return PhoneType::kMobile;
        case PhoneNumberUtil::FIXED_LINE_OR_MOBILE:
            return PhoneType::kFixedLineOrMobile;
        case PhoneNumberUtil::TOLL_FREE:
            return PhoneType::kTollFree;
        case PhoneNumberUtil::PREMIUM_RATE:
            return PhoneType::kPremiumRate;
        case PhoneNumberUtil::SHARED_COST:
            return PhoneType::kSharedCost;
        case PhoneNumberUtil::VOIP:
            return PhoneType::kVoip;
        case PhoneNumberUtil::PERSONAL_NUMBER:
            return PhoneType::kPersonalNumber;
        case PhoneNumberUtil::PAGER:
            return PhoneType::kPager;
        case PhoneNumberUtil::UAN:
            return PhoneType::kUan;
        case PhoneNumberUtil::VOICEMAIL:
            return PhoneType::kVoicemail;
        case PhoneNumberUtil::UNKNOWN:
            break;
    }
    return PhoneType::kUnknown;
}

}  // namespace

std::string_view PhoneTypeText(PhoneType type) {
    const auto index = static_cast<std::size_t>(type);
    return index < kTypeTexts.size() ? kTypeTexts[index] : kTypeTexts.back();
}

PhoneType PhoneTypeFromStored(int stored) {
    return stored >= 0 && static_cast<std::size_t>(stored) < kTypeTexts.size()
               ? static_cast<PhoneType>(stored)
               : PhoneType::kUnknown;
}

struct PhoneFactFinder::Geocoder {
    i18n::phonenumbers::PhoneNumberOfflineGeocoder geocoder;
    icu::Locale chinese{"zh", "CN"};
};

PhoneFactFinder::PhoneFactFinder() : geocoder_(std::make_unique<Geocoder>()) {}

PhoneFactFinder::~PhoneFactFinder() = default;

PhoneFacts PhoneFactFinder::Of(std::string_view number) {
    const auto found = recent_.find(std::string(number));
    if (found != recent_.end()) {
        return found->second;
    }
    if (recent_.size() >= kRecentLimit) {
        recent_.clear();
    }
    return recent_.emplace(std::string(number), Compute(number)).first->second;
}

PhoneFacts PhoneFactFinder::Compute(std::string_view number) const {
    const PhoneNumberUtil& util = *PhoneNumberUtil::GetInstance();
    // The library drops the hyphens itself, but parses plain digits about twice as fast.
    std::string digits;
    digits.reserve(number.size());
    for (char c : number) {
        if (c != '-') {
            digits += c;
        }
    }
    PhoneFacts facts;
    PhoneNumber parsed;
    if (digits.empty() || util.Parse(digits, "CN", &parsed) != PhoneNumberUtil::NO_PARSING_ERROR) {
        return facts;
    }
    util.Format(parsed, PhoneNumberUtil::E164, &facts.e164);
    // A number is valid exactly when its region's patterns give it a type, which is what
    // IsValidNumber asks too; asking for the type once saves the second match.
    const PhoneNumberUtil::PhoneNumberType type = util.GetNumberType(parsed);
    facts.type = TypeOf(type);
    facts.valid = type != PhoneNumberUtil::UNKNOWN;
    if (!facts.valid) {
        return facts;
    }
    // As the geocoder's GetDescriptionForNumber does, without matching the type a third time:
    // lines with a place get the place, nationwide ones the country.
    if (type == PhoneNumberUtil::FIXED_LINE || type == PhoneNumberUtil::MOBILE ||
        type == PhoneNumberUtil::FIXED_LINE_OR_MOBILE) {
        facts.region = geocoder_->geocoder.GetDescriptionForValidNumber(parsed, geocoder_->chinese);
    } else {
        facts.region = geocoder_->geocoder.GetDescriptionForNumber(parsed, geocoder_->chinese);
    }
    return facts;
}

}  // namespace velmofax::record

#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

namespace velmofax::record {

// What kind of line a number is. The values are stored in the harvest record: append new ones
// at the end, never renumber.
enum class PhoneType : int {
    kFixedLine = 0,
    kMobile = 1,
    kFixedLineOrMobile = 2,
    kTollFree = 3,
    kPremiumRate = 4,
    kSharedCost = 5,  // 400 numbers, the caller and the owner share the cost
    kVoip = 6,
    kPersonalNumber = 7,
    kPager = 8,
    kUan = 9,  // one number for a company's many lines
    kVoicemail = 10,
    kUnknown = 11,  // not a valid number, or one that does not parse
};

// The type as users read it: "固定电话", "移动电话", ... (UTF-8). A value this program does not
// know (from a newer record) reads as "未知".
std::string_view PhoneTypeText(PhoneType type);
PhoneType PhoneTypeFromStored(int stored);

// A number's facts as the phone number library sees it. Texts are UTF-8.
struct PhoneFacts {
    std::string e164;  // "+8675512345678"; empty when the number does not parse
    bool valid = false;
    PhoneType type = PhoneType::kUnknown;
    std::string region;  // "广东省深圳市", "中国" for a nationwide number; empty when not valid

    bool operator==(const PhoneFacts&) const = default;
};

// Works out the facts of numbers in the list's normal form (digits and "-", beginning with "0",
// read as dialled in mainland China). Loads the geocoder once; keeps the facts of the numbers it
// saw last, since a run meets many of its numbers again. Not for several threads at once.
class PhoneFactFinder {
public:
    PhoneFactFinder();
    ~PhoneFactFinder();
    PhoneFactFinder(const PhoneFactFinder&) = delete;
    PhoneFactFinder& operator=(const PhoneFactFinder&) = delete;

    PhoneFacts Of(std::string_view number);

private:
    PhoneFacts Compute(std::string_view number) const;

    struct Geocoder;
    std::unique_ptr<Geocoder> geocoder_;
    std::unordered_map<std::string, PhoneFacts> recent_;
};

}  // namespace velmofax::record

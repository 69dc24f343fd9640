#include "harvest/verification_detector.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <utility>

#include "text/byte_text.h"
#include "text/gbk_codec.h"

namespace velmofax::harvest {
namespace {

// The signs every engine shares. Address parts: Baidu's verification host and captcha path,
// Google's "/sorry/", Sogou's "/antispider", and any captcha address. Texts: what the pages say.
constexpr std::array<std::string_view, 5> kAddressParts = {
    "wappass.baidu.com", "/static/captcha", "/sorry/", "/antispider", "captcha",
};
constexpr std::array<std::string_view, 8> kTexts = {
    "百度安全验证", "安全验证", "人机验证",        "验证码",
    "异常流量",     "异常访问", "unusual traffic", "not a robot",
};

// English letters from the least to the most frequent: the rarer a letter, the fewer places
// memchr stops at.
constexpr std::string_view kLettersRarestFirst = "zqxjkvbpygfwmucldrhsnioate";

bool IsAsciiLetter(unsigned char b) {
    return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z');
}

unsigned char Lower(unsigned char b) {
    return (b >= 'A' && b <= 'Z') ? static_cast<unsigned char>(b | 0x20) : b;
}

// Does the pattern match at `at`? ASCII letters of the pattern match either case.
bool MatchesAt(std::string_view text, std::size_t at, std::string_view pattern) {
    for (std::size_t k = 0; k < pattern.size(); ++k) {
        const auto p = static_cast<unsigned char>(pattern[k]);
        const auto t = static_cast<unsigned char>(text[at + k]);
        if (p != t && !(IsAsciiLetter(p) && Lower(p) == Lower(t))) {
            return false;
        }
    }
    return true;
}

bool ContainsIgnoringAsciiCase(std::string_view text, std::string_view pattern) {
    if (pattern.size() > text.size()) {
        return false;
    }
    for (std::size_t at = 0; at + pattern.size() <= text.size(); ++at) {
        if (MatchesAt(text, at, pattern)) {
            return true;
        }
    }
    return false;
}

// Whether a GBK character begins at `at`. Any byte below 0x81 (or 0xFF) ends a character, so the
// bytes between the last such byte and `at` are whole two-byte characters exactly when their
// count is even. The walk back stops after a line's length (4096 bytes): text without a single
// ASCII byte for that long is taken as it comes, byte by byte, as elsewhere in the program.
bool CharacterBeginsAt(std::string_view text, std::size_t at) {
    constexpr std::size_t kMaxWalk = 4096;
    std::size_t run = 0;
    while (run < at && run < kMaxWalk &&
           text::IsGbkLeadByte(static_cast<unsigned char>(text[at - run - 1]))) {
        ++run;
    }
    return run % 2 == 0 || run == kMaxWalk;
}

// What a scan for a byte costs, in tenths of a scan for a rare byte: memchr stops at every
// occurrence. In Chinese page text 0xA1 to 0xA9 lead the full-width punctuation and symbols, on
// every line; 0xB0 to 0xD7 lead the common characters; other high bytes lead rare characters or
// are only ever trail bytes, which spread over 94 values. A letter needs two scans (both cases),
// the rarer letters fewer stops; other ASCII bytes (spaces, digits) are common.
int ScanCost(unsigned char b) {
    if (b >= 0xA1 && b <= 0xA9) {
        return 100;
    }
    if (b >= 0xB0 && b <= 0xD7) {
        return 15;
    }
    if (b >= 0x80) {
        return 10;
    }
    if (IsAsciiLetter(b)) {
        return 20 + static_cast<int>(kLettersRarestFirst.find(static_cast<char>(Lower(b))));
    }
    return 50;
}

}  // namespace

VerificationDetector::VerificationDetector(std::span<const std::string> extra_address_parts,
                                           std::span<const std::string> extra_texts) {
    const auto add_part = [this](std::string part) {
        if (part.empty()) {
            return;
        }
        for (char& c : part) {
            c = static_cast<char>(Lower(static_cast<unsigned char>(c)));
        }
        address_parts_.push_back(std::move(part));
    };
    for (std::string_view part : kAddressParts) {
        add_part(text::Gbk(part));
    }
    for (const std::string& part : extra_address_parts) {
        add_part(part);
    }
    for (std::string_view sign : kTexts) {
        texts_.push_back(text::Gbk(sign));
    }
    for (const std::string& sign : extra_texts) {
        if (!sign.empty()) {
            texts_.push_back(sign);
        }
    }

    // Each text's anchor: the byte (a letter stands for both its cases) that anchors the most texts
    // not yet anchored per scan cost; so "安全验证", "人机验证" and "验证码" share one scan.
    std::vector<bool> anchored(texts_.size(), false);
    for (std::size_t left = texts_.size(); left > 0;) {
        std::map<unsigned char, std::vector<std::pair<std::size_t, std::size_t>>> users;
        for (std::size_t t = 0; t < texts_.size(); ++t) {
            if (anchored[t]) {
                continue;
            }
            std::array<bool, 256> seen{};
            for (std::size_t k = 0; k < texts_[t].size(); ++k) {
                const unsigned char key = Lower(static_cast<unsigned char>(texts_[t][k]));
                if (!seen[key]) {
                    seen[key] = true;
                    users[key].emplace_back(t, k);
                }
            }
        }
        auto best = users.begin();
        for (auto it = users.begin(); it != users.end(); ++it) {
            // count / cost > best count / best cost
            if (it->second.size() * static_cast<std::size_t>(ScanCost(best->first)) >
                best->second.size() * static_cast<std::size_t>(ScanCost(it->first))) {
                best = it;
            }
        }
        for (const auto& [t, k] : best->second) {
            anchored[t] = true;
            --left;
        }
        anchors_.push_back({best->first, best->second});
        if (IsAsciiLetter(best->first)) {
            anchors_.push_back({static_cast<unsigned char>(best->first & ~0x20), best->second});
        }
    }
}

bool VerificationDetector::AddressMatches(std::string_view final_address) const {
    const std::size_t end = final_address.find_first_of("?#");
    const std::string_view examined = final_address.substr(0, end);
    return std::any_of(address_parts_.begin(), address_parts_.end(), [&](const std::string& part) {
        return ContainsIgnoringAsciiCase(examined, part);
    });
}

bool VerificationDetector::TextMatches(std::string_view page_text) const {
    for (const Anchor& anchor : anchors_) {
        std::size_t from = 0;
        while (from < page_text.size()) {
            const void* found =
                std::memchr(page_text.data() + from, anchor.byte, page_text.size() - from);
            if (found == nullptr) {
                break;
            }
            const auto hit =
                static_cast<std::size_t>(static_cast<const char*>(found) - page_text.data());
            for (const auto& [t, offset] : anchor.texts) {
                const std::string& sign = texts_[t];
                if (hit >= offset && hit - offset + sign.size() <= page_text.size() &&
                    MatchesAt(page_text, hit - offset, sign) &&
                    CharacterBeginsAt(page_text, hit - offset)) {
                    return true;
                }
            }
            from = hit + 1;
        }
    }
    return false;
}

bool VerificationDetector::IsVerificationPage(std::string_view final_address,
                                              std::string_view page_text,
                                              bool shows_results) const {
    if (AddressMatches(final_address)) {
        return true;
    }
    return !shows_results && TextMatches(page_text);
}

std::span<const std::string_view> BuiltinVerificationAddressParts() {
    return kAddressParts;
}

std::span<const std::string_view> BuiltinVerificationTexts() {
    return kTexts;
}

}  // namespace velmofax::harvest

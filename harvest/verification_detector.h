#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velmofax::harvest {

// Tells an engine's verification page (a captcha, "百度安全验证", "unusual traffic") from a result
// page, by the page's final address (after redirects) and its visible text.
//
// Address parts are looked for in the address up to its query ("?") or fragment ("#"), so a
// keyword in the query never matches; they are strong signs: a page whose address has one is a
// verification page whatever it shows. Texts are weak signs, since a result snippet may mention
// "验证码": they count only on a page that shows no results (no number and no further page).
// Both compare as GBK bytes, ASCII letters in either case, and a text matches only where a GBK
// character begins.
class VerificationDetector {
public:
    // The built-in signs, and the engine's own on top (GBK; empty entries are ignored).
    explicit VerificationDetector(std::span<const std::string> extra_address_parts = {},
                                  std::span<const std::string> extra_texts = {});

    // final_address: where the browser ended up (the requested address when it did not tell);
    // page_text: the visible text, GBK; shows_results: the page yielded a number or its engine's
    // next-page rule holds.
    bool IsVerificationPage(std::string_view final_address, std::string_view page_text,
                            bool shows_results) const;

    bool AddressMatches(std::string_view final_address) const;
    bool TextMatches(std::string_view page_text) const;

private:
    // The texts are found through one byte of each ("anchor"), searched with memchr: a page of
    // 300 KB is scanned once per anchor, and texts that share an anchor share the scan.
    struct Anchor {
        unsigned char byte;
        std::vector<std::pair<std::size_t, std::size_t>> texts;  // (text index, anchor offset)
    };

    std::vector<std::string> address_parts_;  // ASCII letters in lower case
    std::vector<std::string> texts_;
    std::vector<Anchor> anchors_;
};

// The built-in signs as UTF-8, for the documentation and the tests.
std::span<const std::string_view> BuiltinVerificationAddressParts();
std::span<const std::string_view> BuiltinVerificationTexts();

}  // namespace velmofax::harvest

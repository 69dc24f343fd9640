#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velmofax::harvest {

class NumberList;

// What a find is. Fax numbers follow the fax label rules (fax_extractor.h); the other kinds
// are looked for only when the user asks for them.
enum class ContactKind : std::uint8_t { kFax, kPhone, kMobile, kHotline, kEmail };

inline constexpr ContactKind kEveryContactKind[] = {ContactKind::kFax, ContactKind::kPhone,
                                                    ContactKind::kMobile, ContactKind::kHotline,
                                                    ContactKind::kEmail};

// "fax", "phone", "mobile", "hotline", "email": the names the command line and exports use.
std::string_view ContactKindName(ContactKind kind);
std::optional<ContactKind> ContactKindNamed(std::string_view name);

// The kinds a run or an extraction looks for.
class ContactKinds {
public:
    constexpr ContactKinds() = default;
    static constexpr ContactKinds FaxOnly() { return ContactKinds(Bit(ContactKind::kFax)); }
    static constexpr ContactKinds All() { return ContactKinds(0x1F); }

    constexpr bool Has(ContactKind kind) const { return (bits_ & Bit(kind)) != 0; }
    constexpr void Add(ContactKind kind) { bits_ |= Bit(kind); }
    constexpr void Remove(ContactKind kind) { bits_ &= static_cast<std::uint8_t>(~Bit(kind)); }
    constexpr bool IsFaxOnly() const { return bits_ == Bit(ContactKind::kFax); }
    constexpr bool Empty() const { return bits_ == 0; }
    constexpr bool operator==(const ContactKinds&) const = default;

private:
    constexpr explicit ContactKinds(std::uint8_t bits) : bits_(bits) {}
    static constexpr std::uint8_t Bit(ContactKind kind) {
        return static_cast<std::uint8_t>(1U << static_cast<unsigned>(kind));
    }
    std::uint8_t bits_ = 0;
};

// A comma-separated list of kind names, or "all" ("fax,mobile", "all"). Spaces around names do
// not count; a name given twice counts once. std::nullopt for an empty list or an unknown name,
// which `bad_name` then holds (empty for an empty list).
std::optional<ContactKinds> ParseContactKinds(std::string_view list, std::string* bad_name);
// What is wrong with a list ParseContactKinds refused, for a usage error (UTF-8).
std::string BadContactKindsMessage(std::string_view bad_name);
// The kinds as such a list, in the order of kEveryContactKind ("fax,mobile").
std::string ContactKindsList(ContactKinds kinds);

// One contact found on a page line. Texts are GBK, as the line is.
struct ContactFind {
    ContactKind kind = ContactKind::kFax;
    // fax and phone: the fax normal form ("0755-12345678"); mobile: 11 digits; hotline:
    // "400-xxx-xxxx"; email: the address as written, its domain in lower case.
    std::string value;
    std::string extension;     // digits; empty when none was written
    std::string company;       // the company named before it on the line; often empty
    std::size_t position = 0;  // where it stands in the line as read (for the order of finds)

    bool operator==(const ContactFind&) const = default;
};

// Every contact of the chosen kinds that one page line yields, in the order they stand. Kind
// fax yields at most one find, the number after the line's first fax label, exactly as
// FaxFromLine reads it. A number that a fax find holds is not given again as a mobile or
// hotline, and a phone label's number that is a mobile or hotline number found as such is not
// given again as a phone.
std::vector<ContactFind> ContactsFromLine(std::string_view line, ContactKinds kinds);

// Every find of a page's whole text, line by line as the page text memo splits it (CR LF or
// LF, each line cut to 4096 bytes), with the line that held it.
using ContactFound = std::function<void(ContactFind& find, std::string_view line)>;
void ExtractContactsFromText(std::string_view page_text, ContactKinds kinds,
                             const ContactFound& found);

// A run's extraction with kinds: every line's finds, in line order, appended to the list with
// their kind; when dedupe() says so at the moment a find is made, one whose kind and value the
// list holds already is skipped. `found` is told of every find after `appended`. For fax only
// this is ExtractFaxNumbers.
using ContactListed =
    std::function<void(const ContactFind& find, std::string_view line, bool appended)>;
void ExtractContacts(std::span<const std::string> page_lines, ContactKinds kinds,
                     NumberList& numbers, const std::function<bool()>& dedupe,
                     const std::function<void(const std::string&)>& appended,
                     const ContactListed& found);

// A quick test over a line's bytes: false only when ContactsFromLine is certain to yield
// nothing for these kinds.
bool LineMayHoldContact(std::string_view line, ContactKinds kinds);

// The company named on the line before `position`: the nearest name that ends in 有限公司,
// 股份有限公司, 公司, 集团, 厂, 商行, 经营部, 研究院, 研究所, 医院, 学校, 协会 or 中心. A name is
// the run of CJK characters, Latin letters, digits and brackets right before its ending (at least
// two characters of it, so that "本公司" names none), cut to 40 characters with the ending.
// Empty when the line names none there.
std::string CompanyBefore(std::string_view line, std::size_t position);

}  // namespace velmofax::harvest

#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace velmofax::harvest {

class NumberList;

// The one label that the label normalisation leaves for every known way of writing "fax".
inline constexpr std::string_view kFaxLabel = "FAX:";

// The replacement that the label and number rules are made of: every match of the pattern,
// scanned from the left, is replaced and the scan goes on right after it (matches never overlap
// and the replacement is never scanned again). ASCII letters match without regard to case; the
// text keeps its own bytes outside the replaced stretches. The text is walked by GBK characters
// (a byte 0x81..0xFE and the byte after it are one character), and a match only begins where a
// character begins.
std::string ReplaceAllIgnoringCase(std::string_view text, std::string_view pattern,
                                   std::string_view replacement);

// The fax number that one page line yields, in normal form (digits and "-", beginning with "0",
// at most 13 characters), or the empty text when the line yields none. Runs every rule on the
// line, whatever it holds; the extraction functions below ask LineMayHoldFaxLabel first.
std::string FaxNumberFromLine(std::string_view line);

// A quick test over a line's raw bytes: false only when FaxNumberFromLine is certain to yield
// nothing. Most lines of a result page fail it, which is what makes extraction fast. True when
// the line holds the bytes of "传真", or "fax" in any letter case, or upper-case F, A and X with
// nothing but spaces between them.
bool LineMayHoldFaxLabel(std::string_view line);

// Called with each number appended to the list (the run counts it and shows the count).
using NumberAppended = std::function<void(const std::string& number)>;

// Called with every number a page yields, the line that held it, and whether it was appended
// (false: skipped as listed already); after `appended`, for the harvest record.
using NumberFound =
    std::function<void(const std::string& number, std::string_view line, bool appended)>;

// Every line's number, in line order, appended to the list; when dedupe() says so at the moment
// a number is found, a number the list holds already is skipped. fax_label is set to "FAX:".
void ExtractFaxNumbers(std::span<const std::string> page_lines, std::string& fax_label,
                       NumberList& numbers, const std::function<bool()>& dedupe,
                       const NumberAppended& appended, const NumberFound& found = {});

// The same over a page's whole text, with the lines split as the page text memo splits them
// (CR LF or LF, each cut to 4096 bytes), without building them: for large inputs.
void ExtractFaxNumbersFromText(std::string_view page_text, NumberList& numbers, bool dedupe,
                               const NumberAppended& appended);

}  // namespace velmofax::harvest

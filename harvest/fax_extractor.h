#pragma once

#include <cstddef>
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

// The number written right after a label, as the label rules read it.
struct LabelledNumber {
    std::string number;         // in normal form; empty when there is no acceptable number
    std::string extension;      // the extension written after it, digits only; often empty
    std::size_t run_bytes = 0;  // how much of the text after the label the number took
};

// The run of number characters at the start of `window` (the text right after a label) in
// normal form: digits and "-", beginning with "0", at most 13 characters. An extension written
// after it ("-8001" after a whole 7- or 8-digit local number, "转 8001", "分机 8001",
// "ext. 8001", "x8001") is given apart; the number keeps its normal form all the same.
LabelledNumber NumberAfterLabel(std::string_view window);

// An extension written right at the start of `rest` (after optional spaces): "转", "分机",
// "ext", "ext." or "x", then optional spaces, ":" or "：", then at most 6 digits. Empty when
// none is written there.
std::string_view ExtensionAfter(std::string_view rest);

// Writings the label rules do not know, read as they know them: "传" and "真" with ASCII or
// full-width spaces between them become "传真", and full-width digits "０" to "９" ASCII
// digits. The line is walked by GBK characters, so only whole characters are mended. Returns
// false, leaving `out` alone, when there is nothing to mend.
bool MendLineInto(std::string_view line, std::string& out);
std::string MendedLine(std::string_view line);

// The fax number after the first fax label of a line, with its extension. A line that yields
// nothing as it is written is read once more mended (MendLineInto).
LabelledNumber FaxFromLine(std::string_view line);

// The fax number that one page line yields, in normal form (digits and "-", beginning with "0",
// at most 13 characters), or the empty text when the line yields none. Runs every rule on the
// line, whatever it holds; the extraction functions below ask LineMayHoldFaxLabel first.
std::string FaxNumberFromLine(std::string_view line);

// A quick test over a line's raw bytes: false only when FaxNumberFromLine is certain to yield
// nothing. Most lines of a result page fail it, which is what makes extraction fast. True when
// the line holds the bytes of "传真" (or of "传" and "真" with spaces between them), or "fax" in
// any letter case, or upper-case F, A and X with nothing but spaces between them.
bool LineMayHoldFaxLabel(std::string_view line);

// Where the first label shape the quick test knows ends in the line (the last byte of its 真 or
// x), or the line's size when it holds none.
std::size_t FaxLabelShapeEnd(std::string_view line);
// The same over a whole text from `from` on (lines and all), or the text's size.
std::size_t NextFaxLabelShapeEnd(std::string_view text, std::size_t from);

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

/*
 * Generates repeatable pseudo-random GBK text by joining pieces from fixed lists. The constructor
 * converts the Chinese pieces to GBK once, and after that everything is plain byte appending. Text
 * strings together results of Line, which picks between a plain line and one with a fax label and
 * number. Every choice draws from the one state_, so the output depends on the seed and on all
 * earlier calls: adding, removing or reordering a draw changes all the text after it.
 */
#include "bench/page_corpus.h"

#include <string_view>

#include "text/gbk_codec.h"

namespace velmofax::bench {
namespace {

// The literals are UTF-8 and the output is never converted later, so a new Chinese piece must pass
// through here or text::Gbk.
std::vector<std::string> GbkWords(std::initializer_list<const char*> utf8) {
    std::vector<std::string> words;
    for (const char* word : utf8) {
        words.push_back(text::Gbk(word));
    }
    return words;
}

}  // namespace

PageCorpus::PageCorpus(std::uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 1) {
    // Words as result pages have them, a few with 传 or 真 but not both in a row.
    words_ = GbkWords({"深圳市",   "有限公司", "机械",   "设备",   "电话", "地址", "邮编",
                       "联系人",   "手机",     "网址",   "产品",   "介绍", "供应", "价格",
                       "批发",     "厂家",     "生产",   "销售",   "服务", "质量", "广东省",
                       "上海",     "北京",     "南山区", "工业园", "路",   "号",   "百度快照",
                       "相关搜索", "下一页",   "更多",   "企业",   "黄页", "信息", "经营范围",
                       "主营",     "注册资本", "万元",   "真空泵", "传统", "真诚", "宣传",
                       "认真",     "传动",     "五金",   "模具",   "塑料", "电子", "科技",
                       "贸易",     "进出口",   "欢迎",   "来电",   "咨询", "网站", "首页",
                       "关于我们", "联系我们", "新闻",   "中心",   "招聘", "的",   "和",
                       "在",       "是",       "为"});
    // Needs no conversion, as ASCII characters have the same bytes in GBK.
    ascii_ = {"http://www.example.com/company/12345.html",
              "www.mfg-china.cn",
              "2008-05-12",
              "Tel:",
              "Email:",
              "sales@example.com",
              "Copyright",
              "ISO9001",
              "Linux",
              "max",
              "index",
              "Box",
              "CNC",
              "LED",
              "PCB",
              "Co.,Ltd",
              "No.18",
              "Room",
              "86",
              "0755",
              "12345678",
              "-",
              "...",
              "|"};
    labels_ = GbkWords({"传真：",    "传真:",   "传真 ",     "传真号码：",  "传真至：",
                        "传真;",     "传真： ", "FAX:",      "Fax:",        "fax：",
                        "Fax ",      "(Fax) ",  "（FAX）：", "TELEFAX:",    "F A X:",
                        "FAX号码：", "Fax至：", "FAX: ",     "传真(Fax)：", "传真"});
    full_width_hyphen_ = text::Gbk("－");
    none_ = text::Gbk("无");
    telephone_ = text::Gbk("电话：0755-");
    punctuation_ = GbkWords({"，", "。", "、", "：", " ", "  ", "　", "（", "）", "-", "/", "|"});
}

// Only the fixed step changes state_; the mixing below works on a copy. The step is odd, so the
// state takes all 2^64 values before it repeats.
std::uint64_t PageCorpus::Next() {
    // splitmix64: fast enough for hundreds of megabytes.
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    // The shifts carry high bits down into the low ones, which Pick's remainder depends on.
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

std::string PageCorpus::Digits(std::size_t count) {
    std::string digits;
    for (; count > 0; --count) {
        digits += static_cast<char>('0' + Pick(10));
    }
    return digits;
}

std::string PageCorpus::Number() {
    std::string number;
    // A piece may view a temporary from Digits, which lives until the end of the full expression
    // and so outlasts the append.
    const auto add = [&number](std::string_view piece) { number += piece; };
    // Ten equally likely shapes, 9 being the default. The comma operator fixes the order of the
    // draws; operands of one long + expression could be evaluated in another order and give other
    // digits.
    switch (Pick(10)) {
        case 0:
            add("0"), add(Digits(3)), add("-"), add(Digits(8));
            break;
        case 1:
            add("(0"), add(Digits(3)), add(")"), add(Digits(8));
            break;
        case 2:
            add("+86-"), add(Digits(3)), add("-"), add(Digits(8));
            break;
        case 3:
            add("0086-"), add(Digits(2)), add("-"), add(Digits(8));
            break;
        case 4:
            add("0"), add(Digits(3)), add(" "), add(Digits(4)), add(" "), add(Digits(4));
            break;
        case 5:
            add("0"), add(Digits(3)), add(full_width_hyphen_), add(Digits(8));
            break;
        case 6:
            add("1"), add(Digits(10));
            break;
        case 7:
            add("0"), add(Digits(3)), add("-"), add(Digits(8)), add("-"), add(Digits(4));
            break;
        // No digits at all: the label is followed by a word instead of a number.
        case 8:
            add(none_);
            break;
        default:
            add("0"), add(Digits(2)), add("-"), add(Digits(8));
            break;
    }
    return number;
}

std::string PageCorpus::PlainLine() {
    std::string line;
    // From 1 to 16 pieces, so a line is never empty.
    const std::size_t words = 1 + Pick(16);
    for (std::size_t i = 0; i < words; ++i) {
        // 0 to 5 gives a word, 6 and 7 punctuation, 8 and 9 ASCII, so 60, 20 and 20 percent.
        const std::size_t kind = Pick(10);
        if (kind < 6) {
            line += Any(words_);
        } else if (kind < 8) {
            line += Any(punctuation_);
        } else {
            line += Any(ascii_);
            line += ' ';
        }
    }
    return line;
}

std::string PageCorpus::LabelLine() {
    std::string line;
    if (Pick(2) == 0) {
        line += PlainLine();
    }
    // One line in three has a telephone number ahead of the label, so the first number in a line
    // need not be the one after the label.
    if (Pick(3) == 0) {
        line += telephone_;
        line += Digits(8);
        line += ' ';
    }
    line += Any(labels_);
    line += Number();
    if (Pick(2) == 0) {
        line += Any(punctuation_);
        line += PlainLine();
    }
    return line;
}

std::string PageCorpus::Line() {
    // Pick gives 0 to 999 and 0 to 29 pass, so 3 lines in 100 on average, not an exact count.
    return Pick(1000) < kLabelsPerThousandLines ? LabelLine() : PlainLine();
}

std::string PageCorpus::Text(std::size_t bytes) {
    std::string text;
    // The last line may run past `bytes`; the spare room usually saves a reallocation then.
    text.reserve(bytes + 512);
    while (text.size() < bytes) {
        text += Line();
        text += Pick(10) == 0 ? "\r\n" : "\n";
    }
    return text;
}

}  // namespace velmofax::bench

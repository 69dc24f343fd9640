/*
 * Checks how contacts are drawn from one line of page text: faxes, phones, mobiles, hotlines and
 * e-mail addresses, with extension and company name. The cases are written in UTF-8, turned into
 * GBK for the extractor and turned back for comparison. One parameterised test serves several
 * tables, and separate tests cover cutting long names, bytes inside GBK characters and asking for
 * certain kinds only. The parser that turns a list of names into the set of kinds is tested last.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harvest/contact_extractor.h"
#include "harvest/fax_extractor.h"
#include "tests/support/case_name.h"
#include "text/gbk_codec.h"

namespace velmofax::harvest {
namespace {

using text::Gbk;
using text::Utf8FromGbk;

// A find as the cases write it: kind, value, extension and company, UTF-8.
struct Expected {
    ContactKind kind;
    std::string value;
    std::string extension;
    std::string company;
};

// Gives one line of text per find, so a single string comparison covers the number of finds, their
// order and all four fields, and a failure prints them readably. No finds give an empty string.
std::string Describe(const std::vector<Expected>& finds) {
    std::string text;
    for (const Expected& find : finds) {
        text += std::string(ContactKindName(find.kind)) + " " + find.value +
                " ext=" + find.extension + " company=" + find.company + "\n";
    }
    return text;
}

std::vector<Expected> Found(std::string_view gbk_line, ContactKinds kinds) {
    std::vector<Expected> finds;
    // Keeps the extractor's order, which the cases rely on: they list finds as they stand in the
    // line, not by kind.
    for (const ContactFind& find : ContactsFromLine(gbk_line, kinds)) {
        finds.push_back(
            {find.kind, Utf8FromGbk(find.value), find.extension, Utf8FromGbk(find.company)});
    }
    return finds;
}

// A page line written in UTF-8 (as pages print it; it reaches the extractor as GBK) and the
// finds it yields with every kind asked for.
struct LineCase {
    const char* name;
    std::string line;
    std::vector<Expected> finds;
};

constexpr ContactKind kFax = ContactKind::kFax;
constexpr ContactKind kPhone = ContactKind::kPhone;
constexpr ContactKind kMobile = ContactKind::kMobile;
constexpr ContactKind kHotline = ContactKind::kHotline;
constexpr ContactKind kEmail = ContactKind::kEmail;

// Shared by the four tables below, so each of their lines is run with all kinds asked for.
class EveryKindTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(EveryKindTest, YieldsTheFinds) {
    const LineCase& c = GetParam();
    const std::string line = Gbk(c.line);
    EXPECT_EQ(Describe(Found(line, ContactKinds::All())), Describe(c.finds));
    // Tested in one direction only. The quick check may accept a line that yields nothing, but
    // refusing a line that has finds would lose them.
    if (!c.finds.empty()) {
        EXPECT_TRUE(LineMayHoldContact(line, ContactKinds::All()));
    }
}

// Numbers come out in a normal form. (010)64870663 becomes 010-64870663, and a hotline is
// regrouped as 3-3-4 digits, so 4008 123 456 becomes 400-812-3456. A mobile loses its separators
// and country code, but after a fax label it counts as a fax and gets a leading 0: 13812345678
// becomes 013812345678. After a phone label it stays a mobile. Of an address only the domain is
// put in lower case. A label shared by phone and fax gives one fax, not two finds.
INSTANTIATE_TEST_SUITE_P(
    Kinds, EveryKindTest,
    ::testing::Values(
        LineCase{"FooterWithEveryKind",
                 "深圳市华科机械有限公司 电话：0755-12345678 传真：0755-87654321 "
                 "手机：138 1234 5678 邮箱：Sales@HuaKe.COM.cn",
                 {{kPhone, "0755-12345678", "", "深圳市华科机械有限公司"},
                  {kFax, "0755-87654321", "", "深圳市华科机械有限公司"},
                  {kMobile, "13812345678", "", "深圳市华科机械有限公司"},
                  {kEmail, "Sales@huake.com.cn", "", "深圳市华科机械有限公司"}}},
        LineCase{"TelFaxOnOneLine",
                 "TEL:0755-11111111 FAX:0755-22222222",
                 {{kPhone, "0755-11111111", "", ""}, {kFax, "0755-22222222", "", ""}}},
        LineCase{"PhoneLabelsAndSeparators",
                 "总机 021-87654321 座机:010-12345678 联系电话：020 8765 4321",
                 {{kPhone, "021-87654321", "", ""},
                  {kPhone, "010-12345678", "", ""},
                  {kPhone, "02087654321", "", ""}}},
        LineCase{"TelephoneWord", "Telephone: (010)64870663", {{kPhone, "010-64870663", "", ""}}},
        LineCase{"TelInsideWordsIsNoLabel", "HOTEL:0755-12345678 Telnet 0755-12345678", {}},
        LineCase{"SharedLabelIsFax", "电话/传真：0755-12345678", {{kFax, "0755-12345678", "", ""}}},
        LineCase{
            "MobileWithoutLabel", "联系人 王先生 13912345678", {{kMobile, "13912345678", "", ""}}},
        LineCase{"MobileHyphens", "手机:139-1234-5678", {{kMobile, "13912345678", "", ""}}},
        LineCase{"MobilePlusCountryCode",
                 "Mobile: +86 150 1234 5678",
                 {{kMobile, "15012345678", "", ""}}},
        LineCase{"MobileZeroZeroCountryCode",
                 "手机0086-18612345678",
                 {{kMobile, "18612345678", "", ""}}},
        LineCase{"MobileCountryCodeJoined", "8617712345678", {{kMobile, "17712345678", "", ""}}},
        LineCase{"MobileAfterPhoneLabelIsMobile",
                 "电话：13812345678",
                 {{kMobile, "13812345678", "", ""}}},
        LineCase{"MobileAfterFaxLabelIsFax", "传真：13812345678", {{kFax, "013812345678", "", ""}}},
        LineCase{
            "HotlineHyphens", "全国服务热线：400-888-8888", {{kHotline, "400-888-8888", "", ""}}},
        LineCase{"HotlineGroupedOtherwise",
                 "客服 4008 123 456 / 800－830－1234",
                 {{kHotline, "400-812-3456", "", ""}, {kHotline, "800-830-1234", "", ""}}},
        LineCase{"HotlineAfterPhoneLabel",
                 "电话：400-666-7777转2",
                 {{kHotline, "400-666-7777", "2", ""}}},
        LineCase{"FullWidthDigits",
                 "电话：０７５５－１２３４５６７８ 手机：１３８１２３４５６７８",
                 {{kPhone, "0755-12345678", "", ""}, {kMobile, "13812345678", "", ""}}},
        LineCase{"EmailDomainLowerCase",
                 "E-mail: Info.Desk+cn@Mail.Example.ORG.",
                 {{kEmail, "Info.Desk+cn@mail.example.org", "", ""}}},
        LineCase{"EmailsAndNot",
                 "a@b x@@y.com 王@abc.com info@abc-tech.com。 @abc.com",
                 {{kEmail, "info@abc-tech.com", "", ""}}},
        // Only the first fax label of a line counts, as it always has; other kinds give every
        // find.
        LineCase{"FirstFaxLabelOnly",
                 "传真：0755-11111111 传真：0755-22222222 电话：0755-33333333 电话：0755-44444444",
                 {{kFax, "0755-11111111", "", ""},
                  {kPhone, "0755-33333333", "", ""},
                  {kPhone, "0755-44444444", "", ""}}}),
    testing_support::CaseName());

// Lines as real pages print them that hold no contact at all.
INSTANTIATE_TEST_SUITE_P(
    NoContact, EveryKindTest,
    ::testing::Values(LineCase{"Date", "发布日期：2020-01-01 12:30", {}},
                      LineCase{"PostalCode", "地址：深圳市南山区 邮编：518000", {}},
                      LineCase{"OrderNumber", "订单号：202011138123456789", {}},
                      LineCase{"OrderNumberWithHyphen", "订单号：2020-13812345678", {}},
                      LineCase{"Price", "价格：￥13800000000.00 元", {}},
                      LineCase{"ArtFax", "艺术传真", {}},
                      LineCase{"FaxWordOnly", "传真机 传真纸 传真号码查询", {}},
                      LineCase{"ShortNumbers", "电话：110 手机：1381234567", {}},
                      LineCase{"MobileInLongerRun", "编号 138123456789", {}}),
    testing_support::CaseName());

// An extension may follow a word, an x or a hyphen. The cut to 13 characters explains two odd
// values: 021-1234567-801 keeps 021-1234567-8 and still yields extension 801, while 0755-1234-5678
// becomes 0755-1234-567 with no extension. Seven digits after the extension word are too many and
// are dropped, but the number itself stays. In +86-755-1234 5678 the country code gives way to the
// area code's leading 0.
INSTANTIATE_TEST_SUITE_P(
    Extensions, EveryKindTest,
    ::testing::Values(
        LineCase{"Zhuan", "电话：010-6487 0663 转 8001", {{kPhone, "010-64870663", "8001", ""}}},
        LineCase{"FenJi", "传真：0755-12345678分机：801", {{kFax, "0755-12345678", "801", ""}}},
        LineCase{"HyphenAfterEightDigits",
                 "传真：0755-12345678-8001",
                 {{kFax, "0755-12345678", "8001", ""}}},
        // The number keeps its normal form, cut to 13 characters, extension or not.
        LineCase{"HyphenAfterSevenDigits",
                 "总机：021-1234567-801",
                 {{kPhone, "021-1234567-8", "801", ""}}},
        LineCase{
            "HyphenAfterShortGroup", "传真：0755-1234-5678", {{kFax, "0755-1234-567", "", ""}}},
        LineCase{"Ext", "Tel: +86-755-1234 5678 ext. 801", {{kPhone, "0755-12345678", "801", ""}}},
        LineCase{"X", "Fax: 0755-12345678 x12", {{kFax, "0755-12345678", "12", ""}}},
        LineCase{
            "TooManyDigits", "传真：0755-12345678转1234567", {{kFax, "0755-12345678", "", ""}}}),
    testing_support::CaseName());

// The name has to stand before the number; one that follows it is not used. With several names the
// nearest wins, so two numbers in one line can belong to different companies. 本公司 ends like a
// company but is too short to be a name, so the search goes on to the left and finds 深圳华为技术有限公司.
// Separators such as | and the full-width space end a name, while brackets and Latin letters may
// be part of it.
INSTANTIATE_TEST_SUITE_P(
    Companies, EveryKindTest,
    ::testing::Values(
        LineCase{"Before",
                 "北京星辰科技有限公司　传真：010-12345678",
                 {{kFax, "010-12345678", "", "北京星辰科技有限公司"}}},
        LineCase{
            "After", "传真：010-12345678 北京星辰科技有限公司", {{kFax, "010-12345678", "", ""}}},
        LineCase{"Absent", "联系我们 传真：010-12345678", {{kFax, "010-12345678", "", ""}}},
        LineCase{"AfterSeparators",
                 "首页|关于我们|深圳市鹏程电子厂：电话 0755-1234567",
                 {{kPhone, "0755-1234567", "", "深圳市鹏程电子厂"}}},
        LineCase{"Nearest",
                 "甲乙有限公司 丙丁研究所 传真：010-12345678",
                 {{kFax, "010-12345678", "", "丙丁研究所"}}},
        LineCase{
            "EachFindItsOwn",
            "甲乙商行 电话：010-12345678 丙丁医院 电话：010-87654321",
            {{kPhone, "010-12345678", "", "甲乙商行"}, {kPhone, "010-87654321", "", "丙丁医院"}}},
        LineCase{"TooShortNameLooksFurther",
                 "深圳华为技术有限公司 本公司传真：0755-28560000",
                 {{kFax, "0755-28560000", "", "深圳华为技术有限公司"}}},
        LineCase{"Brackets",
                 "华润（深圳）有限公司 电话：0755-12345678",
                 {{kPhone, "0755-12345678", "", "华润（深圳）有限公司"}}},
        LineCase{"LatinLetters",
                 "ABB(中国)集团 Tel:010-12345678",
                 {{kPhone, "010-12345678", "", "ABB(中国)集团"}}},
        LineCase{"SpacedFaxLabel",
                 "中国建筑装饰协会 传 真：010-64870663",
                 {{kFax, "010-64870663", "", "中国建筑装饰协会"}}}),
    testing_support::CaseName());

// A name longer than 40 characters keeps the 40 nearest its ending.
TEST(CompanyBefore, CutTo40Characters) {
    std::string name;
    // With the four characters of the ending the name has 49, nine more than are kept.
    for (int i = 0; i < 45; ++i) {
        name += "甲";
    }
    const std::string line = Gbk(name + "有限公司 传真：010-12345678");
    std::string expected;
    // 36 characters and the four of the ending make 40. The limit counts characters, which here
    // are 80 bytes of GBK.
    for (int i = 0; i < 36; ++i) {
        expected += "甲";
    }
    // The position passed is the end of the line, so the search runs back over the number and the
    // label before it meets the name.
    EXPECT_EQ(Utf8FromGbk(CompanyBefore(line, line.size())), expected + "有限公司");
}

// A GBK character whose second byte is "@" or a digit is not part of an address or number.
TEST(ContactsFromLine, WholeCharactersOnly) {
    // \x81 opens a two-byte character and takes the @ as its second byte, so no separate @ is left
    // to mark an address.
    EXPECT_TRUE(ContactsFromLine("info\x81@abc.com", ContactKinds::All()).empty());
    // The literal is split because a hex escape takes in as many hex digits as follow it, and
    // would swallow the number. With the first 1 belonging to \x81, ten digits remain, one short
    // of a mobile number.
    EXPECT_TRUE(ContactsFromLine("\x81"
                                 "13812345678",
                                 ContactKinds::All())
                    .empty());
}

// Asked for fax only, a line yields exactly the number the fax rules give it.
TEST(ContactsFromLine, FaxOnlyIsTheFaxRules) {
    // The expected numbers come from FaxNumberFromLine rather than from a table, so the test ties
    // the two functions together whatever the fax rules give for a line.
    const std::vector<std::string> lines = {"传真：0755-12345678 传真：0755-87654321",
                                            "电话：0755-11111111",
                                            "fax：(0755)12345678",
                                            "传真：13812345678",
                                            "传 真：010-64870663",
                                            "FAX:0755-12345678-8001"};
    for (const std::string& utf8 : lines) {
        SCOPED_TRACE(utf8);
        const std::string line = Gbk(utf8);
        const std::vector<ContactFind> finds = ContactsFromLine(line, ContactKinds::FaxOnly());
        const std::string number = FaxNumberFromLine(line);
        // A line gives at most one fax. Being an ASSERT, this also guards the access to finds[0]
        // below.
        ASSERT_EQ(finds.size(), number.empty() ? 0U : 1U);
        if (!number.empty()) {
            EXPECT_EQ(finds[0].kind, ContactKind::kFax);
            EXPECT_EQ(finds[0].value, number);
        }
    }
}

// Each kind alone: a phone label's mobile number is a phone number when mobiles are not asked
// for.
TEST(ContactsFromLine, KindsAskedForOnly) {
    const std::string line = Gbk("电话：13812345678 传真：0755-87654321 info@abc.com");
    // With mobiles not asked for, the number after the phone label is reported as a phone with a
    // leading 0. With all kinds asked for, the same text would be the mobile 13812345678. The
    // parse result is used unchecked because the names are known to be valid.
    EXPECT_EQ(Describe(Found(line, *ParseContactKinds("phone", nullptr))),
              Describe({{kPhone, "013812345678", "", ""}}));
    // The fax number between the two finds is left out, since its kind was not asked for.
    EXPECT_EQ(Describe(Found(line, *ParseContactKinds("mobile,email", nullptr))),
              Describe({{kMobile, "13812345678", "", ""}, {kEmail, "info@abc.com", "", ""}}));
    EXPECT_FALSE(LineMayHoldContact(Gbk("没有号码的一行"), ContactKinds::All()));
    // The quick check depends on the kinds: a line with a phone number but no address is refused
    // when only e-mail is wanted.
    EXPECT_FALSE(LineMayHoldContact("0755-12345678", *ParseContactKinds("email", nullptr)));
}

TEST(ParseContactKinds, ReadsListsAndNamesTheBadName) {
    struct Case {
        std::string list;
        // No value means that the list must be refused.
        std::optional<std::string> kinds;  // as ContactKindsList gives them back
        std::string bad_name;
    };
    // Spaces around a name are ignored, repeats merge, and the kinds come back in a fixed order,
    // so "email, fax ,mobile,fax" gives fax,mobile,email. Names are case-sensitive, which makes
    // Fax an unknown one. An empty list or an empty item is refused too, but there the reported
    // name is empty.
    const std::vector<Case> cases = {
        {"fax", "fax", ""},
        {"all", "fax,phone,mobile,hotline,email", ""},
        {"email, fax ,mobile,fax", "fax,mobile,email", ""},
        {"phone,all", "fax,phone,mobile,hotline,email", ""},
        {"", std::nullopt, ""},
        {"fax,sms", std::nullopt, "sms"},
        {"Fax", std::nullopt, "Fax"},
        {"fax,,phone", std::nullopt, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        // Starts with other text, so the comparison below proves that the parser overwrites it on
        // success as well, when it has to end up empty.
        std::string bad_name = "left over";
        const std::optional<ContactKinds> kinds = ParseContactKinds(c.list, &bad_name);
        // An ASSERT, because the check below dereferences c.kinds whenever the parser returned a
        // value.
        ASSERT_EQ(kinds.has_value(), c.kinds.has_value());
        if (kinds) {
            EXPECT_EQ(ContactKindsList(*kinds), *c.kinds);
        }
        EXPECT_EQ(bad_name, c.bad_name);
    }
    // Callers that do not need the bad name may pass a null pointer.
    EXPECT_TRUE(ParseContactKinds("fax", nullptr)->IsFaxOnly());
}

}  // namespace
}  // namespace velmofax::harvest

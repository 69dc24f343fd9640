#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/cli/run_tool.h"
#include "tests/support/case_name.h"
#include "text/gbk_codec.h"

namespace velmofax::cli_test {
namespace {

namespace fs = std::filesystem;

// A program directory of our own, so that no engines file next to the tool gets in the way.
class CliEnginesUrlTest : public ::testing::Test {
protected:
    // The directory's name joins the test's name and the process id, so that tests running side by
    // side in several processes do not share one.
    void SetUp() override {
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name =
            std::string("velmofax-cli-") + info->name() + "-" + std::to_string(::getpid());
        // A parameterised test's name has a slash before its case name. Left in, it would make a
        // nested directory, whose parent TearDown would leave behind.
        for (char& c : name) {
            if (c == '/') {
                c = '_';
            }
        }
        dir_ = fs::temp_directory_path() / name;
        // Process ids come round again, so a directory left by a run that broke off is removed
        // first: an engines file in it would change the results.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Binary mode writes the line ends as given, CRLF or LF. The stream closes on return, so the
    // file is complete before the tool is started.
    void WriteEnginesFile(std::string_view content) const {
        std::ofstream out(dir_ / "velmofaxengines.ini", std::ios::binary);
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
    }
    std::string EnginesFile() const { return (dir_ / "velmofaxengines.ini").string(); }

    fs::path dir_;
};

TEST_F(CliEnginesUrlTest, EnginesListsTheBuiltInTable) {
    const ToolResult result = RunTool({"engines", "--dir", dir_.string()});
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out,
              "Baidu\thttp://www.baidu.com\thttp://www.baidu.com/baidu?lm=0&si=&rn=10&ie=gb2312"
              "&ct=0&word=\n"
              "Google\thttp://www.google.com\thttp://www.google.com/search?q=\n"
              "Yahoo\thttp://www.yahoo.cn\thttp://www.yahoo.cn/s?p=\n"
              "Soso\thttp://www.soso.com\thttp://www.soso.com/q?w=\n"
              "Sogou\thttp://www.sogou.com\thttp://www.sogou.com/web?query=\n"
              "Gougou\thttp://www.gougou.com\thttp://search.gougou.com/bfs?search=\n"
              "Youdao\thttp://www.youdao.com\thttp://www.youdao.com/search?q=\n"
              "Live\thttp://www.live.com\thttp://search.live.com/results.aspx?q=\n"
              "Zhongsou\thttp://www.zhongsou.com\thttp://p.zhongsou.com/p?w=\n"
              "114search\thttp://www.114search.com\thttp://www.114search.com/search_web.html?id=1"
              "&fm=index&bt=s&st=web&kw=\n"
              "BaiduHttps\thttps://www.baidu.com\thttps://www.baidu.com/s?ie=utf-8&wd=\n"
              "SogouHttps\thttps://www.sogou.com\thttps://www.sogou.com/web?ie=utf8&query=\n"
              "Bing\thttps://cn.bing.com\thttps://cn.bing.com/search?q=\n"
              "So360\thttps://www.so.com\thttps://www.so.com/s?ie=utf-8&q=\n");
}

TEST_F(CliEnginesUrlTest, EnginesAppliesTheEnginesFile) {
    // In this short form the first address replaces the host of the selector and the second the
    // host of the query, whose path "/q?w=" stays. The carriage return at the end must not get
    // into the address.
    WriteEnginesFile("Soso=127.0.0.4:8004 127.0.0.5:8005\r\n");
    const ToolResult result = RunTool({"engines", "--dir", dir_.string()});
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_NE(result.out.find("\nSoso\thttp://127.0.0.4:8004\thttp://127.0.0.5:8005/q?w=\n"),
              std::string::npos)
        << result.out;
    // An engine that the file does not name keeps its built-in addresses.
    EXPECT_NE(result.out.find("\nSogou\thttp://www.sogou.com\t"), std::string::npos);
}

TEST_F(CliEnginesUrlTest, BadEnginesFileRefusesBothCommands) {
    WriteEnginesFile("Soso=127.0.0.4\nYandex=127.0.0.9\n");
    const std::string message =
        "velmofax-cli: 引擎设置文件 " + EnginesFile() + " 第 2 行有误：Yandex=127.0.0.9\n";
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"engines", "--dir", dir_.string()},
          std::vector<std::string>{"url", "--dir", dir_.string(), "http://www.baidu.com", "0",
                                   "abc"}}) {
        const ToolResult result = RunTool(args);
        EXPECT_EQ(result.exit_code, 2) << args[0];
        EXPECT_EQ(result.out, "") << args[0];
        EXPECT_EQ(result.err, message) << args[0];
    }
}

TEST_F(CliEnginesUrlTest, UserDefinedEnginesAreListedAndComposedLikeBuiltInOnes) {
    WriteEnginesFile(
        "[Yandex]\n"
        "Selector = https://cn.bing.com\n"
        "Query = https://cn.bing.com/search?q=\n"
        "Encoding = utf8\n"
        "PageParameter = &first=\n"
        "PageNumberFactor = 10\n"
        "PageNumberOffset = 1\n"
        "PageLimit = 50\n"
        "NextPageContains = 下一页\n"
        "[Sogou]\n"
        "Query = https://www.sogou.com/web?query=\n");
    const ToolResult engines = RunTool({"engines", "--dir", dir_.string()});
    EXPECT_EQ(engines.exit_code, 0) << engines.err;
    // The changed built-in engine keeps its place; the new one comes after the ten.
    EXPECT_NE(engines.out.find("\nSogou\thttp://www.sogou.com\thttps://www.sogou.com/web?query=\n"
                               "Gougou\t"),
              std::string::npos)
        << engines.out;
    // The file's engine takes the selector text of the built-in Bing, which steps aside.
    EXPECT_TRUE(engines.out.ends_with(
        "\nSogouHttps\thttps://www.sogou.com\thttps://www.sogou.com/web?ie=utf8&query=\n"
        "So360\thttps://www.so.com\thttps://www.so.com/s?ie=utf-8&q=\n"
        "Yandex\thttps://cn.bing.com\thttps://cn.bing.com/search?q=\n"))
        << engines.out;

    for (const char* engine : {"https://cn.bing.com", "Yandex"}) {
        const ToolResult url =
            RunTool({"url", "--dir", dir_.string(), "--later", engine, "2", "传真 a"});
        EXPECT_EQ(url.exit_code, 0) << url.err;
        EXPECT_EQ(url.out, "https://cn.bing.com/search?q=%E4%BC%A0%E7%9C%9F%20%61&first=21\n");
    }
    // An unknown engine lists the engines of the file too.
    const ToolResult unknown = RunTool({"url", "--dir", dir_.string(), "bingo", "0", "a"});
    EXPECT_EQ(unknown.exit_code, 2);
    EXPECT_TRUE(
        unknown.err.ends_with("\n  So360       https://www.so.com\n"
                              "  Yandex      https://cn.bing.com\n"))
        << unknown.err;
}

TEST_F(CliEnginesUrlTest, NamesEqualButForLetterCaseMustBeGivenExactly) {
    WriteEnginesFile(
        "[Yandex]\nSelector = http://a.example\nQuery = http://a.example/s?q=\n"
        "PageParameter = &p=\nPageLimit = 5\nNextPageContains = next\n"
        "[YANDEX]\nSelector = http://b.example\nQuery = http://b.example/s?q=\n"
        "PageParameter = &p=\nPageLimit = 5\nNextPageContains = next\n");
    for (const auto& [engine, out] : std::vector<std::pair<std::string, std::string>>{
             {"Yandex", "http://a.example/s?q=x&p=0\n"},
             {"YANDEX", "http://b.example/s?q=x&p=0\n"}}) {
        const ToolResult url = RunTool({"url", "--dir", dir_.string(), engine, "0", "x"});
        EXPECT_EQ(url.exit_code, 0) << url.err;
        EXPECT_EQ(url.out, out);
    }
    const ToolResult either = RunTool({"url", "--dir", dir_.string(), "yandex", "0", "x"});
    EXPECT_EQ(either.exit_code, 2);
    EXPECT_EQ(either.out, "");
    EXPECT_EQ(either.err.rfind("velmofax-cli: 不支持的搜索引擎：yandex，", 0), 0u) << either.err;
}

struct UrlCase {
    const char* name;
    std::vector<std::string> args;  // after "url --dir DIR"
    std::string out;
};

// WithParamInterface adds only the parameter. TestWithParam would bring in a second
// ::testing::Test base beside the fixture's.
class CliUrlTest : public CliEnginesUrlTest, public ::testing::WithParamInterface<UrlCase> {};

TEST_P(CliUrlTest, PrintsTheAddressAsTheRunComposesIt) {
    // The directory goes before the row's arguments, so that a row starting with "--" does not
    // turn --dir into an operand.
    std::vector<std::string> args = {"url", "--dir", dir_.string()};
    args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
    const ToolResult result = RunTool(args);
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, GetParam().out);
}

// The page index is turned into each engine's own count: Baidu makes -1 into pn=-10, Live makes 1
// into first=11, Youdao makes 2 into start=20, and Gougou passes 1 on as page=1. Blanks around a
// keyword are dropped, so one of blanks alone leaves "p=" empty, and a blank before the index ("
// 12") is accepted. --later changes the tail of Gougou's address. The keyword "--x" needs the "--"
// before it, or it would be taken for an option.
INSTANTIATE_TEST_SUITE_P(
    Addresses, CliUrlTest,
    ::testing::Values(
        UrlCase{"BaiduFirstKeyword",
                {"http://www.baidu.com", "0", "深圳 机械 传真:"},
                "http://www.baidu.com/baidu?lm=0&si=&rn=10&ie=gb2312&ct=0"
                "&word=%C9%EE%DB%DA+%BB%FA%D0%B5+%B4%AB%D5%E6%3A&pn=0&cl=3\n"},
        UrlCase{"GougouFirstAndLater",
                {"http://www.gougou.com", "1", "abc"},
                "http://search.gougou.com/bfs?search=abc&page=1&id=10000001&f=1&t=-1\n"},
        UrlCase{"GougouLater",
                {"--later", "http://www.gougou.com", "1", "abc"},
                "http://search.gougou.com/bfs?search=abc&page=1&id=10000001&restype=-1\n"},
        UrlCase{"LiveOptionAfterOperands",
                {"http://www.live.com", "1", " 传真 ", "--later"},
                "http://search.live.com/results.aspx?q=%E4%BC%A0%E7%9C%9F&first=11&FORM=PERE\n"},
        // The plain keyword goes out as GBK bytes, spaces and all.
        UrlCase{"YoudaoRawGbk",
                {"http://www.youdao.com", "2", "\t深圳 机械 "},
                "http://www.youdao.com/search?q=\xC9\xEE\xDB\xDA \xBB\xFA\xD0\xB5"
                "&start=20&keyfrom=web.page\n"},
        UrlCase{"NegativeIndexAndDashKeyword",
                {"--", "http://www.baidu.com", "-1", "--x"},
                "http://www.baidu.com/baidu?lm=0&si=&rn=10&ie=gb2312&ct=0&word=%2D%2Dx"
                "&pn=-10&cl=3\n"},
        // An engine's name as `engines` lists it chooses it as its selector key does.
        UrlCase{"BaiduByName",
                {"Baidu", "0", "深圳 机械 传真:"},
                "http://www.baidu.com/baidu?lm=0&si=&rn=10&ie=gb2312&ct=0"
                "&word=%C9%EE%DB%DA+%BB%FA%D0%B5+%B4%AB%D5%E6%3A&pn=0&cl=3\n"},
        UrlCase{"NameInAnotherLetterCaseTakesThatEngineEncoding",
                {"--later", "live", "1", " 传真 "},
                "http://search.live.com/results.aspx?q=%E4%BC%A0%E7%9C%9F&first=11&FORM=PERE\n"},
        UrlCase{"NameStartingWithADigit",
                {"114SEARCH", "0", "a"},
                "http://www.114search.com/search_web.html?id=1&fm=index&bt=s&st=web&kw=a"
                "&start=0\n"},
        UrlCase{"EmptyKeyword",
                {"http://www.yahoo.cn", " 12", "  "},
                "http://www.yahoo.cn/s?p=&pid=hp&v=web&b=120\n"}),
    testing_support::CaseName());

// What an unknown engine's refusal lists after its first line.
const std::string kKnownEngines =
    "可用的搜索引擎（名称或选择地址）：\n"
    "  Baidu       http://www.baidu.com\n"
    "  Google      http://www.google.com\n"
    "  Yahoo       http://www.yahoo.cn\n"
    "  Soso        http://www.soso.com\n"
    "  Sogou       http://www.sogou.com\n"
    "  Gougou      http://www.gougou.com\n"
    "  Youdao      http://www.youdao.com\n"
    "  Live        http://www.live.com\n"
    "  Zhongsou    http://www.zhongsou.com\n"
    "  114search   http://www.114search.com\n"
    "  BaiduHttps  https://www.baidu.com\n"
    "  SogouHttps  https://www.sogou.com\n"
    "  Bing        https://cn.bing.com\n"
    "  So360       https://www.so.com\n";

struct RefusalCase {
    const char* name;
    std::vector<std::string> args;  // after "url --dir DIR"
    std::string err;                // standard error; "usage" when it is the usage
};

class CliUrlRefusalTest : public CliEnginesUrlTest,
                          public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(CliUrlRefusalTest, ExitsWithTwoAndSaysWhy) {
    std::vector<std::string> args = {"url", "--dir", dir_.string()};
    args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
    const ToolResult result = RunTool(args);
    EXPECT_EQ(result.exit_code, 2);
    EXPECT_EQ(result.out, "");
    // "usage" is a marker, not the expected text: the usage has only to appear somewhere in
    // standard error, while other messages must match to the last byte.
    if (GetParam().err == "usage") {
        EXPECT_NE(result.err.find("usage: velmofax-cli url"), std::string::npos) << result.err;
    } else {
        EXPECT_EQ(result.err, GetParam().err);
    }
}

// Selectors and names are compared as given, so a slash or a space at the end makes the engine
// unknown, and the message repeats it unchanged. 2147483648 is one more than the largest 32-bit
// signed integer. The command takes exactly three operands, so two or four bring up the usage. In
// DirWithoutValue the row's --dir follows the one the test has already given, and nothing comes
// after it.
INSTANTIATE_TEST_SUITE_P(
    Arguments, CliUrlRefusalTest,
    ::testing::Values(
        RefusalCase{
            "TrailingSlash",
            {"http://www.baidu.com/", "0", "abc"},
            "velmofax-cli: 不支持的搜索引擎：http://www.baidu.com/，请重新选择搜索引擎！\n" +
                kKnownEngines},
        RefusalCase{"ChineseSelector",
                    {"百度", "0", "abc"},
                    "velmofax-cli: 不支持的搜索引擎：百度，请重新选择搜索引擎！\n" + kKnownEngines},
        RefusalCase{
            "NameWithASpace",
            {"Baidu ", "0", "abc"},
            "velmofax-cli: 不支持的搜索引擎：Baidu ，请重新选择搜索引擎！\n" + kKnownEngines},
        RefusalCase{"PageIndexNotANumber",
                    {"http://www.baidu.com", "x", "abc"},
                    "velmofax-cli: 'x' is not a valid integer value\n"},
        RefusalCase{"PageIndexTooLarge",
                    {"http://www.baidu.com", "2147483648", "abc"},
                    "velmofax-cli: '2147483648' is not a valid integer value\n"},
        RefusalCase{"TooFewOperands", {"http://www.baidu.com", "0"}, "usage"},
        RefusalCase{"TooManyOperands", {"http://www.baidu.com", "0", "a", "b"}, "usage"},
        RefusalCase{"UnknownOption", {"--first", "http://www.baidu.com", "0", "a"}, "usage"},
        RefusalCase{"DirWithoutValue", {"http://www.baidu.com", "0", "a", "--dir"}, "usage"}),
    testing_support::CaseName());

TEST(CliHelp, HelpGoesToStandardOutput) {
    for (const char* command : {"engines", "url"}) {
        const ToolResult result = RunTool({command, "--help"});
        EXPECT_EQ(result.exit_code, 0) << command;
        // A result of 0 means that the output starts with the usage line, with nothing printed
        // before it.
        EXPECT_EQ(result.out.rfind(std::string("usage: velmofax-cli ") + command, 0), 0u)
            << result.out;
        EXPECT_EQ(result.err, "");
    }
    // A wrong option sends the usage to standard error instead and exits with 2, so that standard
    // output stays empty for whatever reads it.
    const ToolResult bad = RunTool({"engines", "--bogus"});
    EXPECT_EQ(bad.exit_code, 2);
    EXPECT_EQ(bad.out, "");
    EXPECT_NE(bad.err.find("usage: velmofax-cli engines"), std::string::npos) << bad.err;
}

}  // namespace
}  // namespace velmofax::cli_test

namespace velmofax::cli_test {
namespace {

class CliEngineProfileTest : public CliEnginesUrlTest {};

// The printed section, pasted into the file, changes nothing: printed again it is the same, and
// the engine composes the same addresses.
TEST_F(CliEngineProfileTest, APrintedProfilePastedIntoTheFileChangesNothing) {
    for (const char* engine : {"Bing", "http://www.sogou.com", "Google", "So360"}) {
        SCOPED_TRACE(engine);
        std::filesystem::remove(EnginesFile());
        const ToolResult printed =
            RunTool({"engines", "--dir", dir_.string(), "--profile", engine});
        ASSERT_EQ(printed.exit_code, 0) << printed.err;
        EXPECT_TRUE(printed.out.starts_with("[")) << printed.out;
        const ToolResult before = RunTool({"url", "--dir", dir_.string(), engine, "3", "传真 a"});
        WriteEnginesFile(printed.out);
        const ToolResult again = RunTool({"engines", "--dir", dir_.string(), "--profile", engine});
        EXPECT_EQ(again.exit_code, 0) << again.err;
        EXPECT_EQ(again.out, printed.out);
        const ToolResult after = RunTool({"url", "--dir", dir_.string(), engine, "3", "传真 a"});
        EXPECT_EQ(after.out, before.out);
    }
}

TEST_F(CliEngineProfileTest, AMendedRuleShowsInTheProfile) {
    WriteEnginesFile("[Bing]\nNextPageLink = a.next-page\n");
    const ToolResult printed = RunTool({"engines", "--dir", dir_.string(), "--profile", "bing"});
    EXPECT_EQ(printed.exit_code, 0) << printed.err;
    EXPECT_NE(printed.out.find("\nNextPageLink = a.next-page\n"), std::string::npos) << printed.out;
    EXPECT_EQ(printed.out.find("a.sb_pagN"), std::string::npos) << printed.out;
}

TEST_F(CliEngineProfileTest, AnUnknownEngineIsRefused) {
    const ToolResult result = RunTool({"engines", "--dir", dir_.string(), "--profile", "Nope"});
    EXPECT_EQ(result.exit_code, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_TRUE(result.err.starts_with("velmofax-cli: 不支持的搜索引擎：Nope，")) << result.err;
}

}  // namespace
}  // namespace velmofax::cli_test

#include <gtest/gtest.h>

#include <string>

#include "harvest/engine_profiles.h"
#include "harvest/engine_settings_file.h"
#include "tests/support/case_name.h"
#include "tests/support/temporary_directory.h"
#include "text/gbk_codec.h"
#include "text/user_error.h"

namespace velmofax::harvest {
namespace {

class EngineSettingsFileTest : public core_test::TemporaryDirectoryTest {
protected:
    std::filesystem::path SettingsFile() const { return dir_ / kEngineSettingsFileName; }

    // The message for a bad line, as the user reads it (UTF-8 here).
    std::string BadLineMessage(int line_number, const std::string& line) const {
        return "引擎设置文件 " + SettingsFile().string() + " 第 " + std::to_string(line_number) +
               " 行有误：" + line;
    }

    // The UserError that reading the file throws, as UTF-8; empty when nothing is thrown.
    std::string ErrorFromFile(std::string_view content) {
        WriteAll(SettingsFile(), content);
        try {
            EngineTable::FromProgramDirectory(dir_);
        } catch (const UserError& error) {
            return text::Utf8FromGbk(error.what());
        }
        return {};
    }
};

TEST_F(EngineSettingsFileTest, AbsentFileKeepsTheBuiltInHosts) {
    const EngineTable table = EngineTable::FromProgramDirectory(dir_);
    const EngineTable built_in;
    ASSERT_EQ(table.Engines().size(), built_in.Engines().size());
    for (std::size_t i = 0; i < table.Engines().size(); ++i) {
        EXPECT_EQ(table.Engines()[i].SelectorKey(), built_in.Engines()[i].SelectorKey());
        EXPECT_EQ(table.Engines()[i].QueryAddress(), built_in.Engines()[i].QueryAddress());
    }
    // A program directory that is not there at all has no file either.
    EXPECT_NO_THROW(EngineTable::FromProgramDirectory(dir_ / "missing"));
}

TEST_F(EngineSettingsFileTest, LinesSetHomeAndQueryHosts) {
    WriteAll(SettingsFile(),
             "# test servers\r\n"
             "\r\n"
             "Baidu=127.0.0.1:8080\r\n"
             "Live=live.test:1 results.test:65535\n"
             "114search=Search-114.example\n"
             "#Google=ignored.example\n"
             "Gougou=gougou.test");  // no line break after the last line
    const EngineTable table = EngineTable::FromProgramDirectory(dir_);

    const Engine* baidu = table.FindByName("Baidu");
    EXPECT_EQ(baidu->SelectorKey(), "http://127.0.0.1:8080");
    EXPECT_EQ(baidu->QueryAddress(),
              "http://127.0.0.1:8080/baidu?lm=0&si=&rn=10&ie=gb2312&ct=0&word=");
    EXPECT_EQ(table.Find("http://127.0.0.1:8080"), baidu);
    EXPECT_EQ(table.Find("http://www.baidu.com"), nullptr);

    const Engine* live = table.FindByName("Live");
    EXPECT_EQ(live->SelectorKey(), "http://live.test:1");
    EXPECT_EQ(live->QueryAddress(), "http://results.test:65535/results.aspx?q=");

    EXPECT_EQ(table.FindByName("114search")->SelectorKey(), "http://Search-114.example");
    // One host serves both for an engine that normally queries another host.
    EXPECT_EQ(table.FindByName("Gougou")->QueryAddress(), "http://gougou.test/bfs?search=");

    // Engines without a line (or with a commented-out one) keep the built-in hosts.
    EXPECT_EQ(table.FindByName("Google")->SelectorKey(), "http://www.google.com");
    EXPECT_EQ(table.FindByName("Zhongsou")->QueryAddress(), "http://p.zhongsou.com/p?w=");
}

TEST_F(EngineSettingsFileTest, TwoEnginesMaySwapHosts) {
    WriteAll(SettingsFile(), "Baidu=www.google.com\nGoogle=www.baidu.com\n");
    const EngineTable table = EngineTable::FromProgramDirectory(dir_);
    EXPECT_EQ(table.Find("http://www.google.com")->Profile().name, "Baidu");
    EXPECT_EQ(table.Find("http://www.baidu.com")->Profile().name, "Google");
}

struct BadFileCase {
    const char* name;
    std::string content;
    int bad_line;
    std::string quoted;  // the line as the message quotes it
};

class EngineSettingsBadLineTest : public EngineSettingsFileTest,
                                  public ::testing::WithParamInterface<BadFileCase> {};

TEST_P(EngineSettingsBadLineTest, NamesFileAndLineAndAppliesNothing) {
    const BadFileCase& c = GetParam();
    EXPECT_EQ(ErrorFromFile(c.content), BadLineMessage(c.bad_line, c.quoted));
}

BadFileCase OnLine1(const char* name, const std::string& line) {
    return BadFileCase{name, line + "\r\n", 1, line};
}

INSTANTIATE_TEST_SUITE_P(
    Lines, EngineSettingsBadLineTest,
    ::testing::Values(
        OnLine1("UnknownEngine", "Yandex=www.bing.com"), OnLine1("NameCase", "baidu=www.baidu.cn"),
        OnLine1("NoEquals", "Baidu www.baidu.cn"), OnLine1("NoHost", "Baidu="),
        OnLine1("NoName", "=www.baidu.cn"), OnLine1("SpaceBeforeEquals", "Baidu =www.baidu.cn"),
        OnLine1("SpaceAfterEquals", "Baidu= www.baidu.cn"),
        OnLine1("TrailingSpace", "Baidu=www.baidu.cn "),
        OnLine1("LeadingSpace", " Baidu=www.baidu.cn"), OnLine1("TwoSpaces", "Live=a.test  b.test"),
        OnLine1("TabBetween", "Live=a.test\tb.test"),
        OnLine1("ThreeHosts", "Live=a.test b.test c.test"),
        OnLine1("Scheme", "Baidu=http://www.baidu.cn"), OnLine1("Path", "Baidu=www.baidu.cn/"),
        OnLine1("Underscore", "Baidu=my_host"),  // The file is GBK like every file of the program;
                                                 // the message quotes the line as it is.
        BadFileCase{"NonAsciiHost", "Baidu=\xB0\xD9\xB6\xC8.cn\n", 1, "Baidu=百度.cn"},
        OnLine1("PortZero", "Baidu=host:0"), OnLine1("PortTooLarge", "Baidu=host:65536"),
        OnLine1("PortLeadingZero", "Baidu=host:080"), OnLine1("PortEmpty", "Baidu=host:"),
        OnLine1("PortNotDigits", "Baidu=host:8a"), OnLine1("PortOnly", "Baidu=:80"),
        OnLine1("TwoPorts", "Baidu=host:80:81"), OnLine1("BadQueryHost", "Live=a.test b_c"),
        OnLine1("IndentedComment", " # comment"), OnLine1("SpacesOnly", "   "),
        // Only CR LF or LF ends a line; a stray CR stays in it.
        BadFileCase{"StrayCr", "Baidu=a.test\r\r\n", 1, "Baidu=a.test\r"},
        BadFileCase{"CountsCommentsAndEmptyLines",
                    "# hosts\r\n\r\nBaidu=a.test\r\nSogou=b.test c.test d.test\r\n", 4,
                    "Sogou=b.test c.test d.test"},
        BadFileCase{"FirstBadLineIsNamed", "Baidu=a.test\nYahoo\nBing\n", 2, "Yahoo"},
        BadFileCase{"EngineTwice", "Baidu=a.test\nSoso=b.test\nBaidu=c.test\n", 3, "Baidu=c.test"},
        // Selection is by the home host: two engines with one home host cannot both be chosen.
        BadFileCase{"HomeHostOfABuiltInEngine", "Google=www.baidu.com\n", 1,
                    "Google=www.baidu.com"},
        BadFileCase{"HomeHostTwiceInTheFile", "Soso=same.test\nSogou=same.test other.test\n", 2,
                    "Sogou=same.test other.test"},
        // Cut at 200 bytes, between characters.
        BadFileCase{"LongLineIsCut", "Baidu=" + std::string(300, '_') + "\n", 1,
                    "Baidu=" + std::string(194, '_') + "…"}),
    testing_support::CaseName());

TEST_F(EngineSettingsFileTest, LongLineIsCutBetweenGbkCharacters) {
    // "X" and then two-byte characters: the 200th byte would split one, so 199 are quoted.
    std::string utf8_line = "X";
    for (int i = 0; i < 150; ++i) {
        utf8_line += "引";
    }
    std::string quoted = "X";
    for (int i = 0; i < 99; ++i) {
        quoted += "引";
    }
    EXPECT_EQ(ErrorFromFile(text::Gbk(utf8_line)), BadLineMessage(1, quoted + "…"));
}

TEST_F(EngineSettingsFileTest, UnreadableFileIsAnError) {
    std::filesystem::create_directory(SettingsFile());
    try {
        EngineTable::FromProgramDirectory(dir_);
        FAIL() << "a folder in place of the file must not pass";
    } catch (const UserError& error) {
        EXPECT_NE(std::string(error.what()).find(SettingsFile().string()), std::string::npos)
            << error.what();
    }
}

// A system-wide install: the user's program directory, and the program's own folder whose file
// an administrator may have put there.
TEST_F(EngineSettingsFileTest, TheSharedFileAppliesWhenTheProgramDirectoryHasNone) {
    const std::filesystem::path user = dir_ / "user";
    const std::filesystem::path shared = dir_ / "shared";
    std::filesystem::create_directories(user);
    std::filesystem::create_directories(shared);
    const auto baidu_key = [&] {
        return EngineTable::FromProgramDirectory(user, shared).FindByName("Baidu")->SelectorKey();
    };
    const auto error_of = [&]() -> std::string {
        try {
            EngineTable::FromProgramDirectory(user, shared);
        } catch (const UserError& error) {
            return text::Utf8FromGbk(error.what());
        }
        return {};
    };

    EXPECT_EQ(baidu_key(), "http://www.baidu.com");  // neither: the built-in hosts

    WriteAll(shared / kEngineSettingsFileName, "Baidu=shared.test\n");
    EXPECT_EQ(baidu_key(), "http://shared.test");

    WriteAll(user / kEngineSettingsFileName, "Baidu=user.test\n");
    EXPECT_EQ(baidu_key(), "http://user.test");
    // The user's file is all that is read, so a bad shared file does not stand in its way.
    WriteAll(shared / kEngineSettingsFileName, "Yandex=shared.test\n");
    EXPECT_EQ(baidu_key(), "http://user.test");

    // A bad file is reported whichever it is: the user's is never skipped for the shared one.
    WriteAll(shared / kEngineSettingsFileName, "Baidu=shared.test\n");
    WriteAll(user / kEngineSettingsFileName, "Yandex=user.test\n");
    EXPECT_NE(error_of().find((user / kEngineSettingsFileName).string()), std::string::npos);
    std::filesystem::remove(user / kEngineSettingsFileName);
    WriteAll(shared / kEngineSettingsFileName, "Yandex=shared.test\n");
    EXPECT_NE(error_of().find((shared / kEngineSettingsFileName).string()), std::string::npos);

    // Without a shared folder, only the program directory counts.
    EXPECT_EQ(EngineTable::FromProgramDirectory(user).FindByName("Baidu")->SelectorKey(),
              "http://www.baidu.com");
}

TEST(EngineHost, Grammar) {
    EXPECT_TRUE(IsValidEngineHost("a"));
    EXPECT_TRUE(IsValidEngineHost("www.example-1.COM"));
    EXPECT_TRUE(IsValidEngineHost("127.0.0.3:1"));
    EXPECT_TRUE(IsValidEngineHost("h:65535"));
    EXPECT_FALSE(IsValidEngineHost(""));
    EXPECT_FALSE(IsValidEngineHost("h:99999"));
    EXPECT_FALSE(IsValidEngineHost("h:123456"));
    EXPECT_FALSE(IsValidEngineHost("[::1]"));
    EXPECT_FALSE(IsValidEngineHost(std::string("h\0", 2)));
}

}  // namespace
}  // namespace velmofax::harvest

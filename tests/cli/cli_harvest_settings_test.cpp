// The harvest command's first step: its options as checked settings, or the usage error it ends
// with, before any file is read or the browser is started.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "cli/cli_support.h"
#include "cli/command_exit.h"
#include "cli/harvest_settings.h"
#include "tests/support/case_name.h"
#include "text/gbk_codec.h"

namespace velmofax::cli {
namespace {

// Port 1 on the loopback address only has to parse as a server address. Each --queue given in this
// file comes with it, so those cases turn on the queue options themselves.
constexpr const char* kServer = "postgresql://127.0.0.1:1/velmofax";

struct RefusalCase {
    const char* name;
    std::vector<std::string> args;
    std::string message;  // part of what standard error says; empty: said by the parser itself
    // Compared with IsUsageError(). It is false for a bad --interval and for an unknown option,
    // and true for the other refusals listed below.
    bool shows_usage;
};

class HarvestSettingsRefusalTest : public ::testing::TestWithParam<RefusalCase> {};

// A refusal reaches the test as a thrown CommandExit, so returning normally from
// ParseHarvestSettings is itself the failure.
TEST_P(HarvestSettingsRefusalTest, EndsWithStatus2AndSaysWhy) {
    const RefusalCase& c = GetParam();
    try {
        ParseHarvestSettings(c.args);
        FAIL() << "accepted";
    } catch (const CommandExit& exit) {
        EXPECT_EQ(exit.Status(), kExitRefused);
        EXPECT_EQ(exit.IsUsageError(), c.shows_usage);
        // An empty expectation needs an exact comparison: searching for an empty string succeeds
        // at position 0 of any message, so the check below would pass whatever was said.
        if (c.message.empty()) {
            EXPECT_EQ(exit.Message(), "");
        } else {
            EXPECT_NE(exit.Message().find(c.message), std::string::npos) << exit.Message();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Options, HarvestSettingsRefusalTest,
    ::testing::Values(
        RefusalCase{"BlockRetryZero",
                    {"--block-retry", "0"},
                    "--block-retry wants whole minutes from 1 to 1440",
                    true},
        RefusalCase{"BlockRetryOverADay", {"--block-retry", "1441"}, "from 1 to 1440", true},
        RefusalCase{"BlockRetryNotANumber", {"--block-retry", "soon"}, "from 1 to 1440", true},
        RefusalCase{"BlockTriesNegative", {"--block-tries", "-1"}, "from 0 to 100", true},
        RefusalCase{"BlockTriesTooMany", {"--block-tries", "101"}, "from 0 to 100", true},
        RefusalCase{"OnEventEmpty", {"--on-event", ""}, "--on-event needs a program", true},
        RefusalCase{
            "IntervalNotANumber", {"--interval", "8s"}, "'8s' is not a valid integer value", false},
        RefusalCase{"QueueWithoutName", {"--record", kServer, "--queue", ""}, "needs a name", true},
        RefusalCase{"QueueWithStart",
                    {"--record", kServer, "--queue", "team", "--start", "3"},
                    "no --keywords, --start",
                    true},
        RefusalCase{"WorkerWithoutQueue", {"--worker", "w1"}, "go with --queue", true},
        RefusalCase{"LeaseTooLong",
                    {"--record", kServer, "--queue", "team", "--lease", "3601"},
                    "from 2 to 3600",
                    true},
        RefusalCase{"LeaseNotANumber",
                    {"--record", kServer, "--queue", "team", "--lease", "2m"},
                    "from 2 to 3600",
                    true},
        RefusalCase{"KeywordsEncodingWithoutKeywords",
                    {"--keywords-encoding", "utf8"},
                    "--keywords-encoding goes with --keywords",
                    true},
        RefusalCase{"KeywordsEncodingUnknown",
                    {"--keywords", "k.txt", "--keywords-encoding", "utf-8"},
                    "wants gbk or utf8",
                    true},
        RefusalCase{"UnknownKind", {"--kinds", "fax,sms"}, "\"sms\" is no kind", true},
        RefusalCase{"EmptyKinds", {"--kinds", ""}, "an empty kind", true},
        RefusalCase{
            "SeveralEnginesOnAQueue",
            {"--record", kServer, "--queue", "team", "--engine", "Baidu", "--engine", "Google"},
            "--queue takes one --engine",
            true},
        RefusalCase{"SummaryWithoutName", {"--summary", ""}, "--summary needs a file name", true},
        RefusalCase{"ResumeWithoutARunNumber", {"--resume", "last"}, "wants a run's number", true},
        RefusalCase{"ResumeOnAnotherEngine",
                    {"--resume", "3", "--engine", "Baidu"},
                    "no --engine, --start",
                    true},
        RefusalCase{"UnknownOption", {"--pages", "3"}, "", false}),
    testing_support::CaseName());

TEST(HarvestSettings, CarriesTheCheckedValues) {
    const std::optional<HarvestSettings> settings =
        ParseHarvestSettings({"--engine", "http://www.百度.com", "--interval", "5000", "--dedupe",
                              "--no-dedupe", "--start", "3", "--block-retry", "1440",
                              "--block-tries", "0", "--on-event", "/usr/bin/notify me"});
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->engine_texts, std::vector<std::string>{text::Gbk("http://www.百度.com")});
    EXPECT_EQ(settings->interval_seconds, 1000);  // the interval field's range
    EXPECT_EQ(settings->dedupe, false);           // the last of the two counts
    EXPECT_EQ(settings->start_answer, "3");
    EXPECT_EQ(settings->block_retry_minutes, 1440);
    EXPECT_EQ(settings->block_tries, 0);
    EXPECT_EQ(settings->on_event, "/usr/bin/notify me");  // one program path, spaces and all
    EXPECT_TRUE(settings->kinds.IsFaxOnly());
    EXPECT_FALSE(settings->queue);
    EXPECT_EQ(settings->keywords_encoding, std::nullopt);  // guessed from the file

    for (const auto& [given, encoding] : {std::pair{"gbk", files::KeywordFileEncoding::kGbk},
                                          std::pair{"utf8", files::KeywordFileEncoding::kUtf8}}) {
        const std::optional<HarvestSettings> told =
            ParseHarvestSettings({"--keywords", "k.txt", "--keywords-encoding", given});
        ASSERT_TRUE(told);
        EXPECT_EQ(told->keywords_encoding, encoding) << given;
    }

    EXPECT_EQ(harvest::ContactKindsList(ParseHarvestSettings({"--kinds", "mobile,fax"})->kinds),
              "fax,mobile");

    const std::optional<HarvestSettings> queue =
        ParseHarvestSettings({"--record", kServer, "--queue", "team"});
    ASSERT_TRUE(queue && queue->queue);
    EXPECT_EQ(queue->queue->name, "team");
    EXPECT_EQ(queue->queue->worker, std::nullopt);
    EXPECT_EQ(queue->queue->lease, std::chrono::seconds(120));

    // Several engines keep their one run on the server as in the file.
    const std::optional<HarvestSettings> engines =
        ParseHarvestSettings({"--record", kServer, "--engine", "Baidu", "--engine", "Google"});
    ASSERT_TRUE(engines);
    EXPECT_EQ(engines->record_url, kServer);
    EXPECT_EQ(engines->engine_texts, (std::vector<std::string>{"Baidu", "Google"}));
}

}  // namespace
}  // namespace velmofax::cli

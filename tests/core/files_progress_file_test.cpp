/*
 * Checks the progress file in both directions: text applied to a ProgressTarget, and a record
 * written as four lines. A recording target turns the setter calls into strings, so the tests can
 * see their values, their order and how far a bad text got before it failed. The tests on disk use
 * a temporary directory for a missing file, a replaced one, a failed write, a missing directory
 * and a path that cannot be read.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "files/progress_file.h"
#include "tests/core/scoped_file_size_limit.h"
#include "tests/support/case_name.h"
#include "tests/support/temporary_directory.h"
#include "text/gbk_codec.h"
#include "text/user_error.h"

namespace velmofax::files {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Records each value in the order it arrives, as "engine=...", "index=...", "dedupe=..." and
// "interval=...".
class RecordingTarget : public ProgressTarget {
public:
    void SetEngineText(const std::string& gbk_text) override {
        calls.push_back("engine=" + gbk_text);
    }
    void SetKeywordIndex(std::int32_t keyword_index) override {
        calls.push_back("index=" + std::to_string(keyword_index));
    }
    void SetDedupe(bool dedupe) override { calls.push_back(dedupe ? "dedupe=1" : "dedupe=0"); }
    void SetInterval(int seconds) override {
        calls.push_back("interval=" + std::to_string(seconds));
    }

    // Collects for the object's whole life, so a second read into the same target appends to the
    // first.
    std::vector<std::string> calls;
};

// A std::string rather than a literal, so the tables can join it to line endings with +.
const std::string kBaidu = "http://www.baidu.com";

struct ApplyCase {
    const char* name;
    std::string bytes;
    // Holds fewer than four entries when a line fails, because the earlier ones have already been
    // applied.
    std::vector<std::string> applied;
    std::string error;  // the UserError's message, "" when none
};

class ApplyProgressTextTest : public ::testing::TestWithParam<ApplyCase> {};

TEST_P(ApplyProgressTextTest, AppliesLinesUntilOneFails) {
    const ApplyCase& c = GetParam();
    RecordingTarget target;
    // Stays empty if nothing is thrown, so one comparison serves both good and bad texts.
    std::string error;
    try {
        ApplyProgressText(c.bytes, target);
    } catch (const UserError& e) {
        error = e.what();
    }
    EXPECT_EQ(error, c.error);
    // Checked after a failure too: calls made before the exception are not taken back.
    EXPECT_EQ(target.calls, c.applied);
}

// CRs are dropped wherever they stand and LF ends a line, so "a\rb\r\n\r3\r\nqc\ryes\r\n8\r" reads
// as ab, 3, qcyes and 8. Only the exact text qcyes switches dedupe on; other text switches it off
// without an error. The interval is clamped to 1 through 1000, so 0 becomes 1 and 99999 becomes
// 1000. A missing line reads as empty text, which is why an empty file still sets an empty engine
// and then fails on the position.
INSTANTIATE_TEST_SUITE_P(
    Files, ApplyProgressTextTest,
    ::testing::Values(
        ApplyCase{"AsWritten",
                  kBaidu + "\r\n17\r\nqcyes\r\n30\r\n",
                  {"engine=" + kBaidu, "index=17", "dedupe=1", "interval=30"},
                  ""},
        // Line 2 goes back unchanged: -1 stays -1.
        ApplyCase{"FirstStartValues",
                  kBaidu + "\r\n-1\r\nqcno\r\n8\r\n",
                  {"engine=" + kBaidu, "index=-1", "dedupe=0", "interval=8"},
                  ""},
        ApplyCase{"LfOnlyWithoutFinalBreak",
                  "e\n5\nqcyes\n20",
                  {"engine=e", "index=5", "dedupe=1", "interval=20"},
                  ""},
        ApplyCase{"LoneCrIsDropped",
                  "a\rb\r\n\r3\r\nqc\ryes\r\n8\r",
                  {"engine=ab", "index=3", "dedupe=1", "interval=8"},
                  ""},
        ApplyCase{"LinesAfterTheFourthIgnored",
                  "e\r\n1\r\nqcno\r\n2\r\nrubbish\r\n",
                  {"engine=e", "index=1", "dedupe=0", "interval=2"},
                  ""},
        ApplyCase{"UppercaseDoesNotTick",
                  "e\r\n0\r\nQCYES\r\n8\r\n",
                  {"engine=e", "index=0", "dedupe=0", "interval=8"},
                  ""},
        ApplyCase{"TrailingSpaceDoesNotTick",
                  "e\r\n0\r\nqcyes \r\n8\r\n",
                  {"engine=e", "index=0", "dedupe=0", "interval=8"},
                  ""},
        ApplyCase{"IntervalZeroClampsToOne",
                  "e\r\n0\r\nqcno\r\n0\r\n",
                  {"engine=e", "index=0", "dedupe=0", "interval=1"},
                  ""},
        ApplyCase{"NegativeIntervalClampsToOne",
                  "e\r\n0\r\nqcno\r\n-2147483648\r\n",
                  {"engine=e", "index=0", "dedupe=0", "interval=1"},
                  ""},
        ApplyCase{"LargeIntervalClampsTo1000",
                  "e\r\n0\r\nqcno\r\n99999\r\n",
                  {"engine=e", "index=0", "dedupe=0", "interval=1000"},
                  ""},
        ApplyCase{"BadIntervalLeavesEarlierLinesApplied",
                  "e\r\n4\r\nqcyes\r\nabc\r\n",
                  {"engine=e", "index=4", "dedupe=1"},
                  "'abc' is not a valid integer value"},
        ApplyCase{"BadPositionStopsBeforeTheSwitch",
                  "e\r\nx1\r\nqcyes\r\n8\r\n",
                  {"engine=e"},
                  "'x1' is not a valid integer value"},
        ApplyCase{"OneLineFile",
                  kBaidu + "\r\n",
                  {"engine=" + kBaidu},
                  "'' is not a valid integer value"},
        ApplyCase{"MissingFourthLine",
                  "e\r\n2\r\nqcno\r\n",
                  {"engine=e", "index=2", "dedupe=0"},
                  "'' is not a valid integer value"},
        ApplyCase{"EmptyFile", "", {"engine="}, "'' is not a valid integer value"},
        // A huge bad line is quoted by its first 200 bytes only.
        ApplyCase{"HugeBadPositionIsQuotedShort",
                  "e\r\n" + std::string(1 << 20, '7') + "x\r\nqcno\r\n8\r\n",
                  {"engine=e"},
                  "'" + std::string(200, '7') + "\xA1\xAD' is not a valid integer value"},
        ApplyCase{"HugeBadIntervalIsQuotedShort",
                  "e\r\n1\r\nqcno\r\n" + std::string(300, 'a') + "\r\n",
                  {"engine=e", "index=1", "dedupe=0"},
                  "'" + std::string(200, 'a') + "\xA1\xAD' is not a valid integer value"},
        // An engine text that names no engine, GBK bytes included, goes through untouched.
        ApplyCase{"EngineTextVerbatim",
                  "  \xB0\xD9\xB6\xC8 x \r\n0\r\nqcno\r\n8\r\n",
                  {"engine=  \xB0\xD9\xB6\xC8 x ", "index=0", "dedupe=0", "interval=8"},
                  ""}),
    testing_support::CaseName());

TEST(FormatProgressFile, FourCrLfLinesAndNothingElse) {
    // The record's values follow the line order: engine, keyword index, dedupe, interval. The -1
    // is written out as it stands.
    EXPECT_EQ(FormatProgressFile(ProgressRecord{kBaidu, -1, false, 8}),
              kBaidu + "\r\n-1\r\nqcno\r\n8\r\n");
    // A GBK engine text must reach the file byte for byte, with no conversion on the way.
    const std::string engine = text::Gbk("http://搜索.example");
    EXPECT_EQ(FormatProgressFile(ProgressRecord{engine, 41, true, 1000}),
              engine + "\r\n41\r\nqcyes\r\n1000\r\n");
}

class ProgressFileTest : public core_test::TemporaryDirectoryTest {
protected:
    std::filesystem::path File() const { return dir_ / kProgressFileName; }
};

TEST_F(ProgressFileTest, FirstStartReadsNothingAndWritesMinusOne) {
    RecordingTarget target;
    // A missing file is a normal first start: no exception and no setter call.
    ReadProgressFile(dir_, target);
    EXPECT_TRUE(target.calls.empty());

    // keyword_index 0 before any run: the file holds -1, and reading it back gives -1.
    WriteProgressFile(dir_, ProgressRecord{kBaidu, -1, false, 8});
    EXPECT_EQ(ReadAll(File()), kBaidu + "\r\n-1\r\nqcno\r\n8\r\n");
    ReadProgressFile(dir_, target);
    // The first read recorded nothing, so these four calls all come from the second.
    EXPECT_THAT(target.calls,
                ElementsAre("engine=" + kBaidu, "index=-1", "dedupe=0", "interval=8"));
}

TEST_F(ProgressFileTest, RewriteReplacesTheWholeFile) {
    // The old content is much longer than the new, so a write that did not cut the file would
    // leave a tail of x behind.
    WriteAll(File(), std::string(10000, 'x'));
    WriteProgressFile(dir_, ProgressRecord{"e", 3, true, 12});
    EXPECT_EQ(ReadAll(File()), "e\r\n3\r\nqcyes\r\n12\r\n");
    // One entry means that no temporary file outlives the write.
    EXPECT_EQ(EntriesInDir(), 1u);
}

TEST_F(ProgressFileTest, FailedWriteKeepsTheOldFile) {
    const std::string old_bytes = kBaidu + "\r\n5\r\nqcyes\r\n8\r\n";
    // Written before the limit applies; it is the content that must survive.
    WriteAll(File(), old_bytes);
    const std::string long_engine(4096, 'e');  // the engine line has no length limit
    std::string error;
    {
        // The engine line alone takes 4096 bytes, so the write runs into the 1024-byte limit. The
        // block ends the limit before the file is read back.
        core_test::ScopedFileSizeLimit limit(1024);
        try {
            WriteProgressFile(dir_, ProgressRecord{long_engine, 7, false, 8});
        } catch (const UserError& e) {
            error = e.what();
        }
    }
    EXPECT_THAT(error, HasSubstr("Cannot write file"));
    EXPECT_THAT(error, HasSubstr(File().string()));
    EXPECT_EQ(ReadAll(File()), old_bytes);
    EXPECT_EQ(EntriesInDir(), 1u);
}

TEST_F(ProgressFileTest, MissingProgramDirectoryFailsNamingTheFile) {
    const std::filesystem::path missing = dir_ / "gone";
    try {
        WriteProgressFile(missing, ProgressRecord{});
        // FAIL records the failure and returns from the test, so the catch below does not take it
        // for the expected error.
        FAIL() << "expected a failure";
    } catch (const UserError& e) {
        // The full path has to appear, though the directory itself does not exist and is not
        // created for the write.
        EXPECT_THAT(e.what(), HasSubstr((missing / kProgressFileName).string()));
    }
}

TEST_F(ProgressFileTest, UnreadableFileFailsBeforeApplyingAnything) {
    // A directory under the file's name exists but cannot be read as a file. Unlike a missing
    // file, this must be reported.
    std::filesystem::create_directory(File());
    RecordingTarget target;
    try {
        ReadProgressFile(dir_, target);
        FAIL() << "expected a failure";
    } catch (const UserError& e) {
        EXPECT_THAT(e.what(), HasSubstr(File().string()));
    }
    // The read fails as a whole before the first setter, unlike a bad line, which leaves earlier
    // values applied.
    EXPECT_TRUE(target.calls.empty());
}

}  // namespace
}  // namespace velmofax::files

// velmofax-cli record replay on the tests' PostgreSQL server: pages kept while the server was
// away stay kept while it refuses them, and go, each once, once it takes them.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "record/record_error.h"
#include "server/page_spool.h"
#include "server/postgres_store.h"
#include "server/postgres_url.h"
#include "server/server_away_error.h"
#include "server/spooling_store.h"
#include "tests/cli/run_tool.h"
#include "tests/record/record_test_data.h"
#include "tests/server/postgres_test_server.h"
#include "tests/support/temporary_directory.h"
#include "text/gbk_codec.h"

namespace velmofax::cli_test {
namespace {

using Strings = std::vector<std::string>;

// The spool file lies in dir_, which ties the two helpers together: KeepTwoPages fills it there
// and Replay points the tool at the same folder with --dir.
class CliRecordReplayTest : public core_test::TemporaryDirectoryTest {
protected:
    // Keeps a run of two pages in the program directory's spool, as a run does while the
    // server is away.
    void KeepTwoPages() {
        // The second argument is the function that opens the server's record. It throws
        // ServerAwayError whenever it is called, so the pages can only end up in the spool. The
        // store is gone when this helper returns, before the tool reads that file.
        server::SpoolingStore away(
            server::ServerNameOf(schema_.Url()),
            []() -> std::unique_ptr<server::SharedRecord> {
                throw server::ServerAwayError(text::Gbk("无法连接记录服务器：服务器无法连接"));
            },
            server::SpoolFilePath(dir_), {});
        const record::RunId run = away.OpenRun(data_.Start());
        // One find goes into each page, so a complete replay leaves two rows in pages and two in
        // finds.
        for (const std::string number : {"0755-20000001", "0755-20000002"}) {
            record::PageRecord page = data_.Page(0, {});
            page.finds.push_back(record::FindRecord{number, true, "传真：" + number, {}});
            away.AddPage(run, page);
        }
        away.CloseRun(run, data_.End());
        ASSERT_EQ(away.PendingPages(), 2);
    }

    ToolResult Replay() {
        return RunTool({"record", "replay", "--dir", dir_.string(), "--record", schema_.Url()});
    }

    server_test::ScratchSchema schema_;
    record_test::RecordTestData data_;
};

// A PostgresStore is built and dropped first, since the trigger below can only be created on a
// pages table that already exists.
TEST_F(CliRecordReplayTest, KeepsThePagesWhileRefusedAndSendsThemOnceMended) {
    ASSERT_TRUE(schema_.Ready());
    { server::PostgresStore made(schema_.Url()); }
    KeepTwoPages();
    const std::string function = schema_.Name() + ".refuse_pages";
    // The trigger raises an exception before each insert into pages. The server can thus be
    // reached but refuses the page, which is a different failure from being away.
    ASSERT_EQ(
        schema_.Query("CREATE FUNCTION " + function +
                      "() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                      "RAISE EXCEPTION 'refused for the test'; END $$; "
                      "CREATE TRIGGER refuse_pages BEFORE INSERT ON " +
                      schema_.Name() + ".pages FOR EACH ROW EXECUTE FUNCTION " + function + "()"),
        "");

    const ToolResult refused = Replay();
    EXPECT_EQ(refused.exit_code, 1) << refused.err;
    // The message has to carry both the server's own reason and the path of the spool file, so the
    // user learns why the replay failed and where the pages still are.
    const std::string& said = refused.err;
    EXPECT_NE(said.find("refused for the test"), std::string::npos) << said;
    EXPECT_NE(said.find(server::SpoolFilePath(dir_).string()), std::string::npos) << said;
    EXPECT_EQ(schema_.Query("SELECT count(*) FROM " + schema_.Name() + ".pages"), "0");

    // Dropping the trigger is enough to mend the server; the function stays behind but nothing
    // calls it any more.
    ASSERT_EQ(schema_.Query("DROP TRIGGER refuse_pages ON " + schema_.Name() + ".pages"), "");
    const ToolResult sent = Replay();
    EXPECT_EQ(sent.exit_code, 0) << sent.err;
    EXPECT_NE(sent.out.find("sent 2 kept pages"), std::string::npos) << sent.out;
    EXPECT_EQ(schema_.Query("SELECT count(*) FROM " + schema_.Name() + ".pages"), "2");
    // Sent once: a second replay has nothing to send.
    const ToolResult again = Replay();
    EXPECT_EQ(again.exit_code, 0) << again.err;
    // Two finds mean one per page; sending the pages again as new ones would have made four.
    EXPECT_EQ(schema_.Query("SELECT count(*) FROM " + schema_.Name() + ".finds"), "2");
}

// The pages are kept under the scratch server's name, but the replay is sent to port 1 on the
// loopback address. connect_timeout=5 limits the wait for a connection to about five seconds.
TEST_F(CliRecordReplayTest, ServerAwayEndsWithStatus1AndKeepsThePages) {
    ASSERT_TRUE(schema_.Ready());
    KeepTwoPages();
    const ToolResult away = RunTool({"record", "replay", "--dir", dir_.string(), "--record",
                                     "postgresql://127.0.0.1:1/velmofax?connect_timeout=5"});
    EXPECT_EQ(away.exit_code, 1) << away.err;
    const std::string& said = away.err;
    EXPECT_NE(said.find(server::SpoolFilePath(dir_).string()), std::string::npos) << said;
    // The two pages kept above are counted in the message, so a failed replay reports how many are
    // still waiting.
    EXPECT_NE(said.find("2 页"), std::string::npos) << said;
}

}  // namespace
}  // namespace velmofax::cli_test

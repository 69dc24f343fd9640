/*
 * Checks that replacing a file is all or nothing: afterwards the target holds the complete new
 * content or still the old one, with no temporary file beside it. Every fixture test works in its
 * own folder, which is emptied before and removed after it. Failures are provoked through folder
 * permissions, a missing folder, a file-size limit and broken links, and must surface as a
 * UserError naming the requested file. Permissions and process limits outlive a single statement,
 * so the tests put them back before they go on to their final checks.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "host/atomic_file.h"
#include "tests/support/unprivileged_user.h"
#include "text/user_error.h"

namespace velmofax::host {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps "\r\n" intact for exact comparison. A file that cannot be opened reads as an
// empty string, the same as an empty file.
std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

class AtomicFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Process id and test name together keep test processes running side by side out of each
        // other's folders.
        dir_ = fs::temp_directory_path() /
               ("velmofax-atomic-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        // Has to come before the removal: entries cannot be deleted from a folder its owner may
        // not write to, and a test may have ended with it read-only.
        fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(dir_);
    }
    // Counts direct entries, hidden ones included, so 1 means that the target stands alone.
    std::size_t EntriesInDir() const {
        return static_cast<std::size_t>(
            std::distance(fs::directory_iterator(dir_), fs::directory_iterator()));
    }
    fs::path dir_;
};

TEST_F(AtomicFileTest, ReplacesContentAndLeavesNoTemporaryFile) {
    const fs::path file = dir_ / "out.txt";
    WriteFileAtomically(file, "old\r\n");
    // 3 << 20 is 3,145,728 bytes; the "end" after them shows that the last, partly filled piece is
    // written too.
    WriteFileAtomically(file, std::string(3 << 20, 'x') + "end");  // larger than the buffer
    EXPECT_EQ(ReadAll(file), std::string(3 << 20, 'x') + "end");
    EXPECT_EQ(EntriesInDir(), 1u);
}

TEST_F(AtomicFileTest, AbandonedWriteKeepsTheOldFile) {
    const fs::path file = dir_ / "out.txt";
    WriteFileAtomically(file, "old");
    {
        // Leaves scope with content written but nothing done to complete the replacement, so
        // destruction has to discard it.
        AtomicFile pending(file);
        pending.Write("new");
    }
    EXPECT_EQ(ReadAll(file), "old");
    EXPECT_EQ(EntriesInDir(), 1u);
}

TEST_F(AtomicFileTest, UnwritableFolderFailsNamingTheFileAndKeepsTheOldOne) {
    const fs::path file = dir_ / "out.txt";
    WriteFileAtomically(file, "old");
    // Root writes into read-only folders: the attempt runs as an ordinary user.
    core_test::HandToUnprivilegedUser(dir_);
    // Read and search rights remain but write is gone. Creating a new entry needs write permission
    // on the folder, however writable the old file itself is.
    fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec);
    const std::optional<std::string> failure = core_test::AsUnprivilegedUser([&] {
        try {
            WriteFileAtomically(file, "new");
        } catch (const UserError& error) {
            return std::string(error.what());
        }
        // Lacks the expected wording, so a write that unexpectedly succeeds fails the checks on
        // the message below.
        return std::string("(written)");
    });
    // Done before the skip, which returns from the test at once.
    fs::permissions(dir_, fs::perms::owner_all);
    if (!failure) {
        GTEST_SKIP() << "cannot run as an ordinary user here";
    }
    EXPECT_NE(failure->find("Cannot create file"), std::string::npos) << *failure;
    EXPECT_NE(failure->find("out.txt"), std::string::npos) << *failure;
    EXPECT_EQ(ReadAll(file), "old");
    EXPECT_EQ(EntriesInDir(), 1u);
}

TEST_F(AtomicFileTest, MissingFolderFailsNamingTheFile) {
    const fs::path file = dir_ / "no-such-folder" / "out.txt";
    try {
        WriteFileAtomically(file, "new");
        FAIL() << "expected a failure";
    } catch (const UserError& error) {
        // The whole message is compared, so it must name the requested path and not that of a
        // temporary file.
        EXPECT_EQ(std::string(error.what()),
                  "Cannot create file " + file.string() + ": No such file or directory");
    }
}

TEST_F(AtomicFileTest, FullDiskFailsAndKeepsTheOldFile) {
    // A file-size limit makes the write fail as a full disk would.
    const fs::path file = dir_ / "out.txt";
    WriteFileAtomically(file, "old");
    struct rlimit old_limit {};
    ::getrlimit(RLIMIT_FSIZE, &old_limit);
    struct rlimit small = old_limit;
    // Only the soft limit drops; the hard one stays, which lets a process without privileges raise
    // the soft limit again afterwards.
    small.rlim_cur = 1024;
    // Going over the limit raises SIGXFSZ, which by default ends the process. Ignored, it lets the
    // write return an error instead, so this must precede the lowered limit and be undone after
    // the limit is restored.
    auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    ::setrlimit(RLIMIT_FSIZE, &small);
    bool failed = false;
    try {
        WriteFileAtomically(file, std::string(4 << 20, 'y'));
    } catch (const UserError& error) {
        failed = true;
        EXPECT_NE(std::string(error.what()).find("Cannot write file"), std::string::npos);
    }
    ::setrlimit(RLIMIT_FSIZE, &old_limit);
    std::signal(SIGXFSZ, old_handler);
    EXPECT_TRUE(failed);
    EXPECT_EQ(ReadAll(file), "old");
    EXPECT_EQ(EntriesInDir(), 1u);
}

TEST_F(AtomicFileTest, KeepsTheModeOfTheFileItReplaces) {
    const fs::path file = dir_ / "out.txt";
    WriteFileAtomically(file, "old");
    // Mode 0640 differs from the 0644 a new file gets under the common umask 022, so a replacement
    // with default rights would show.
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    WriteFileAtomically(file, "new");
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST_F(AtomicFileTest, FollowsALinkToTheFile) {
    const fs::path real = dir_ / "real.txt";
    const fs::path link = dir_ / "link.txt";
    WriteFileAtomically(real, "old");
    fs::create_symlink(real, link);
    // Renaming a new file onto the link's own name would replace the link, so the link must be
    // resolved before the replacement.
    WriteFileAtomically(link, "new");
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(ReadAll(real), "new");
}

// Links in every shape: the file they lead to is written, whether it is there yet or not, and the
// links stay links.
struct LinkCase {
    const char* name;
    std::vector<std::pair<const char*, const char*>> links;  // name -> target, made in order
    const char* written;                                     // the name written to
    const char* lands_in;  // the file that gets the content; nullptr: the write fails
};

TEST_F(AtomicFileTest, FollowsLinksAsTheSystemDoes) {
    // Targets are relative to the folder of the link. In the chain, "first" leads to "second" and
    // on to "sub/../real", which is "real" in the test folder; "sub" must exist for that step,
    // while "missing" is never created.
    const LinkCase cases[] = {
        {"relative link to a file", {{"link", "real"}}, "link", "real"},
        {"dangling link", {{"link", "real"}}, "link", "real"},
        {"dangling link into a folder", {{"link", "sub/real"}}, "link", "sub/real"},
        {"chain ending dangling",
         {{"first", "second"}, {"second", "sub/../real"}},
         "first",
         "real"},
        {"dangling link into a missing folder", {{"link", "missing/real"}}, "link", nullptr},
        {"loop", {{"a", "b"}, {"b", "a"}}, "a", nullptr},
    };
    for (const LinkCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases reuse names such as "link" and "real", so each starts from an empty folder.
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "sub");
        // The first two cases have identical links and differ only in whether "real" exists
        // beforehand. The choice hangs on the case name, so the two strings must stay equal.
        if (std::string(c.name) == "relative link to a file") {
            WriteFileAtomically(dir_ / "real", "old");
        }
        for (const auto& [name, target] : c.links) {
            fs::create_symlink(target, dir_ / name);
        }
        if (c.lands_in == nullptr) {
            try {
                WriteFileAtomically(dir_ / c.written, "new");
                ADD_FAILURE() << "expected a failure";
            } catch (const UserError& error) {
                // rfind with position 0 tests for a prefix. The system's reason after it is left
                // open because a loop and a missing folder give different ones; the path must be
                // the link written to, not its target.
                EXPECT_EQ(std::string(error.what())
                              .rfind("Cannot create file " + (dir_ / c.written).string() + ": ", 0),
                          0u)
                    << error.what();
            }
        } else {
            WriteFileAtomically(dir_ / c.written, "new");
            EXPECT_EQ(ReadAll(dir_ / c.lands_in), "new");
            EXPECT_FALSE(fs::is_symlink(dir_ / c.lands_in));
        }
        // Runs after failed writes as well: each link must survive with its stored target
        // unchanged, relative parts included.
        for (const auto& [name, target] : c.links) {
            EXPECT_TRUE(fs::is_symlink(dir_ / name)) << name;
            EXPECT_EQ(fs::read_symlink(dir_ / name), target);
        }
    }
}

}  // namespace
}  // namespace velmofax::host

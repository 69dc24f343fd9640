/*
 * Checks where the program keeps its files and how that folder is made. ChooseProgramFiles is a
 * decision on a ProgramDirectoryInputs value, so a table can drive it with invented folders,
 * environment values and write permission. Further tests check that ProcessProgramDirectoryInputs
 * fills those inputs from the real process, that CreatePrivateDirectory makes folders only their
 * owner can enter, and that LocateProgramFiles gives the expected folder for the running test.
 * Errors arrive as GBK text and are converted to UTF-8 before they are compared with the literals
 * here.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <string>

#include "host/program_directory.h"
#include "tests/support/case_name.h"
#include "tests/support/temporary_directory.h"
#include "text/gbk_codec.h"
#include "text/user_error.h"

namespace velmofax::host {
namespace {

namespace fs = std::filesystem;

// The optional fields keep "not set" apart from "set to an empty text", because the table has rows
// for both.
struct ChoiceCase {
    const char* name;
    const char* executable_directory;
    bool writable;  // whether the user may write in the executable's folder
    std::optional<std::string> xdg_data_home;
    std::optional<std::string> home;
    std::optional<std::string> dir_option;
    const char* directory;         // the program directory chosen
    const char* shared_directory;  // "" unless the per-user folder is chosen
};

class ProgramDirectoryChoiceTest : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(ProgramDirectoryChoiceTest, Chooses) {
    const ChoiceCase& c = GetParam();
    ProgramDirectoryInputs inputs;
    inputs.executable_directory = c.executable_directory;
    const bool writable = c.writable;
    // Stands in for the real permission check, so no folder in the table has to exist. It captures
    // by reference, which holds because inputs is used only within this test body.
    inputs.writable = [&](const fs::path& folder) {
        // Only the executable's folder is ever asked about.
        EXPECT_EQ(folder, fs::path(c.executable_directory));
        return writable;
    };
    inputs.xdg_data_home = c.xdg_data_home;
    inputs.home = c.home;
    // Without the option inputs.dir_option stays empty, which is not the same as an empty path.
    if (c.dir_option) {
        inputs.dir_option = fs::path(*c.dir_option);
    }
    const ProgramFiles files = ChooseProgramFiles(inputs);
    EXPECT_EQ(files.directory, fs::path(c.directory));
    EXPECT_EQ(files.shared_directory, fs::path(c.shared_directory));
    // The std::string is needed because shared_directory is a const char*: comparing that with ""
    // would compare pointers, not text.
    EXPECT_EQ(files.PerUser(), std::string(c.shared_directory) != "");
}

constexpr bool kWritable = true;
constexpr bool kReadOnly = false;
const std::optional<std::string> kUnset;

// The rows follow one order of choice: the --dir value, then the executable's folder if it is
// writable and not the package's, then velmofax under XDG_DATA_HOME, then .local/share/velmofax
// under HOME. For /usr/bin as root, writable is true and the folder is still passed over, giving
// /root/.local/share/velmofax. Whenever the per-user folder is chosen, the executable's folder
// becomes the shared one, spelled as it was given: "/usr//bin/" keeps its final slash.
INSTANTIATE_TEST_SUITE_P(
    Table, ProgramDirectoryChoiceTest,
    ::testing::Values(
        // A portable copy or a build folder: the files stay beside the program.
        ChoiceCase{"WritableBuildFolder", "/work/velmofax/build/app", kWritable, kUnset, "/home/li",
                   kUnset, "/work/velmofax/build/app", ""},
        ChoiceCase{"WritableLocalBin", "/home/li/.local/bin", kWritable, "/home/li/data",
                   "/home/li", kUnset, "/home/li/.local/bin", ""},
        // Root installed it in /usr/local/bin by hand: root may write there and keeps that.
        ChoiceCase{"WritableUsrLocalBin", "/usr/local/bin", kWritable, kUnset, "/root", kUnset,
                   "/usr/local/bin", ""},
        // A system-wide install an ordinary user cannot write to.
        ChoiceCase{"UnwritableFolderDefaultDataHome", "/usr/local/bin", kReadOnly, kUnset,
                   "/home/li", kUnset, "/home/li/.local/share/velmofax", "/usr/local/bin"},
        ChoiceCase{"UnwritableFolderXdgDataHome", "/opt/velmofax", kReadOnly, "/data/li",
                   "/home/li", kUnset, "/data/li/velmofax", "/opt/velmofax"},
        ChoiceCase{"XdgDataHomeWithoutHome", "/opt/velmofax", kReadOnly, "/data/li", kUnset, kUnset,
                   "/data/li/velmofax", "/opt/velmofax"},
        // The XDG rules: an empty or relative value counts as unset.
        ChoiceCase{"EmptyXdgDataHome", "/opt/velmofax", kReadOnly, "", "/home/li", kUnset,
                   "/home/li/.local/share/velmofax", "/opt/velmofax"},
        ChoiceCase{"RelativeXdgDataHome", "/opt/velmofax", kReadOnly, "data", "/home/li", kUnset,
                   "/home/li/.local/share/velmofax", "/opt/velmofax"},
        // The package's folder is never the program directory, not even for root.
        ChoiceCase{"UsrBinForAUser", "/usr/bin", kReadOnly, kUnset, "/home/li", kUnset,
                   "/home/li/.local/share/velmofax", "/usr/bin"},
        ChoiceCase{"UsrBinForRoot", "/usr/bin", kWritable, kUnset, "/root", kUnset,
                   "/root/.local/share/velmofax", "/usr/bin"},
        ChoiceCase{"UsrBinSpelledWithSlashes", "/usr//bin/", kWritable, kUnset, "/root", kUnset,
                   "/root/.local/share/velmofax", "/usr//bin/"},
        ChoiceCase{"BinForRoot", "/bin", kWritable, "/root/xdg", "/root", kUnset,
                   "/root/xdg/velmofax", "/bin"},
        // --dir wins over everything, and brings no shared engines file.
        ChoiceCase{"DirOptionOverWritableFolder", "/work/velmofax/build/cli", kWritable, kUnset,
                   "/home/li", "/tmp/run", "/tmp/run", ""},
        ChoiceCase{"DirOptionOverUnwritableFolder", "/usr/bin", kReadOnly, "/data/li", "/home/li",
                   "relative/run", "relative/run", ""},
        ChoiceCase{"DirOptionWithoutHome", "/usr/bin", kReadOnly, kUnset, kUnset, "/tmp/run",
                   "/tmp/run", ""}),
    testing_support::CaseName());

// An unset, an empty and a relative HOME must all end in the same message. The relative
// XDG_DATA_HOME counts as unset, so it cannot rescue the choice.
TEST(ProgramDirectoryChoice, NoHomeForThePerUserFolderIsAnErrorNamingTheProgramsFolder) {
    for (const std::optional<std::string>& home :
         {std::optional<std::string>(), std::optional<std::string>(""),
          std::optional<std::string>("relative/home")}) {
        ProgramDirectoryInputs inputs;
        inputs.executable_directory = "/usr/bin";
        inputs.writable = [](const fs::path&) { return false; };
        inputs.xdg_data_home = "also/relative";
        inputs.home = home;
        try {
            ChooseProgramFiles(inputs);
            // ADD_FAILURE does not leave the test, so the remaining values of home are still
            // tried.
            ADD_FAILURE() << "no folder without a home";
        } catch (const UserError& error) {
            EXPECT_EQ(text::Utf8FromGbk(error.what()),
                      "程序所在的文件夹 /usr/bin 不可写，又找不到用户的主文件夹（HOME 未设置），"
                      "程序文件无处存放");
        }
    }
}

// The process's own inputs come from its environment.
class ScopedVariable {
public:
    // Sets the variable for the lifetime of the object, or removes it when value is null.
    ScopedVariable(const char* name, const char* value) : name_(name) {
        // The old value is copied into a string before the change, since setenv or unsetenv may
        // invalidate the pointer getenv returned.
        if (const char* old = std::getenv(name)) {
            old_ = old;
        }
        if (value != nullptr) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    // A variable that was absent is removed again rather than left behind empty.
    ~ScopedVariable() {
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }
    // A copy would restore the variable a second time, possibly over a value set since.
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    // Only the pointer is kept, so the name must outlive the object; the tests pass literals.
    const char* name_;
    std::optional<std::string> old_;
};

TEST(ProgramDirectoryInputsOfTheProcess, ComeFromTheEnvironmentAndTheExecutable) {
    {
        const ScopedVariable xdg("XDG_DATA_HOME", "/data/li");
        const ScopedVariable home("HOME", "/home/li");
        // The variables have to be in place before this call, which is the one that reads them.
        const ProgramDirectoryInputs inputs = ProcessProgramDirectoryInputs(fs::path("/tmp/run"));
        EXPECT_EQ(inputs.xdg_data_home, "/data/li");
        EXPECT_EQ(inputs.home, "/home/li");
        EXPECT_EQ(inputs.dir_option, fs::path("/tmp/run"));
        EXPECT_EQ(inputs.executable_directory, ExecutableDirectory());
        // This test's own folder, in the build folder, is writable.
        EXPECT_TRUE(inputs.writable(ExecutableDirectory()));
    }
    {
        const ScopedVariable xdg("XDG_DATA_HOME", nullptr);
        const ScopedVariable home("HOME", nullptr);
        const ProgramDirectoryInputs inputs = ProcessProgramDirectoryInputs();
        // An unset XDG_DATA_HOME stays nullopt, while an unset HOME is replaced.
        EXPECT_EQ(inputs.xdg_data_home, std::nullopt);
        // Without HOME, the account's home folder.
        ASSERT_TRUE(inputs.home.has_value());
        EXPECT_FALSE(inputs.home->empty());
        EXPECT_EQ(inputs.dir_option, std::nullopt);
    }
}

class PrivateDirectoryTest : public core_test::TemporaryDirectoryTest {
protected:
    // The mask 07777 drops the file type and keeps the permission bits with setuid, setgid and
    // sticky, so the result compares directly with 0700. If stat fails, the zeroed structure gives
    // mode 0 besides the reported failure.
    static unsigned Mode(const fs::path& path) {
        struct stat status {};
        EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
        return status.st_mode & 07777;
    }
};

TEST_F(PrivateDirectoryTest, MakesTheFolderAndItsMissingParentsPrivate) {
    // As on a fresh account: ~/.local/share does not exist yet. A lax umask changes nothing.
    const mode_t old_umask = ::umask(0);
    const fs::path data = dir_ / ".local" / "share" / "velmofax";
    // With the umask at 0 nothing is masked off, so 0700 can only come from the mode the function
    // itself asks for. A folder made with 0777 would show up as such.
    CreatePrivateDirectory(data);
    ::umask(old_umask);
    for (const fs::path& made : {dir_ / ".local", dir_ / ".local" / "share", data}) {
        EXPECT_TRUE(fs::is_directory(made)) << made;
        EXPECT_EQ(Mode(made), 0700u) << made;
    }
}

TEST_F(PrivateDirectoryTest, LeavesAnExistingFolderAsItIs) {
    const fs::path data = dir_ / "velmofax";
    fs::create_directory(data);
    ::chmod(data.c_str(), 0750);
    ::chmod(dir_.c_str(), 0755);
    // The modes 0750 and 0755 both differ from 0700, so tightening either the folder or its parent
    // would be noticed.
    CreatePrivateDirectory(data);
    EXPECT_EQ(Mode(data), 0750u);
    EXPECT_EQ(Mode(dir_), 0755u);
}

TEST_F(PrivateDirectoryTest, AFileInTheWayIsAnErrorNamingTheFolder) {
    // The plain file sits two levels above the wanted folder, so the failure happens at a parent.
    WriteAll(dir_ / ".local", "not a folder");
    const fs::path data = dir_ / ".local" / "share" / "velmofax";
    try {
        CreatePrivateDirectory(data);
        FAIL() << "a file where a folder should be must not pass";
    } catch (const UserError& error) {
        const std::string message = text::Utf8FromGbk(error.what());
        // The message names the full folder asked for, not the .local that blocks it. Searching
        // for this part leaves the rest of the text open.
        EXPECT_NE(message.find("无法创建存放程序文件的文件夹 " + data.string()), std::string::npos)
            << message;
    }
}

TEST_F(PrivateDirectoryTest, LocateMakesNothingForTheFolderBesideTheProgramOrForDir) {
    // This test's executable sits in a writable build folder: the files go beside it.
    const ProgramFiles beside = LocateProgramFiles();
    // No argument means that the real environment and executable decide.
    EXPECT_EQ(beside.directory, ExecutableDirectory());
    EXPECT_FALSE(beside.PerUser());
    // --dir is taken as given; a folder that is not there is not made here.
    const ProgramFiles given = LocateProgramFiles(dir_ / "absent");
    EXPECT_EQ(given.directory, dir_ / "absent");
    // Looked at after the call, so it shows that locating the folder did not create it.
    EXPECT_FALSE(fs::exists(dir_ / "absent"));
}

}  // namespace
}  // namespace velmofax::host

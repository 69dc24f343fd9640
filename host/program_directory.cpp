/*
 * Decides which folder holds the program's files and makes sure a per-user one exists. The facts
 * about the process are gathered into one inputs value first, and the choice is then made from
 * that value alone, without touching the system except through the writable callback. Only after
 * the choice is a folder created, and only when it is the per-user one.
 */
#include "host/program_directory.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <system_error>
#include <vector>

#include "host/atomic_file.h"
#include "text/gbk_codec.h"
#include "text/user_error.h"

namespace velmofax::host {
namespace {

constexpr char kDataFolderName[] = "velmofax";
// "程序所在的文件夹 <folder> 不可写，又找不到用户的主文件夹（HOME 未设置），程序文件无处存放"
constexpr char kNoHomeBefore[] = "程序所在的文件夹 ";
constexpr char kNoHomeAfter[] = " 不可写，又找不到用户的主文件夹（HOME 未设置），程序文件无处存放";
constexpr char kCannotCreateFolder[] = "无法创建存放程序文件的文件夹";

// Where the package manager puts programs: files a user keeps do not belong beside them, root's
// neither.
constexpr std::array<std::string_view, 5> kPackageProgramFolders = {"/bin", "/sbin", "/usr/bin",
                                                                    "/usr/sbin", "/usr/games"};

// Compares the path's text after lexical clean-up, without resolving links. "/usr/bin/../bin/"
// becomes "/usr/bin/", loses its slash and matches; "/usr/local/bin" does not, as only whole paths
// count.
bool IsPackageProgramFolder(const std::filesystem::path& folder) {
    const std::string normal = folder.lexically_normal().string();
    std::string_view text = normal;
    // The length test keeps the root folder "/" from becoming empty.
    if (text.size() > 1 && text.back() == '/') {
        text.remove_suffix(1);
    }
    for (const std::string_view package_folder : kPackageProgramFolders) {
        if (text == package_folder) {
            return true;
        }
    }
    return false;
}

// A relative base would make the data folder move with the working directory, so it counts as not
// given.
bool IsUsableBase(const std::optional<std::string>& value) {
    return value && !value->empty() && std::filesystem::path(*value).is_absolute();
}

std::optional<std::string> Environment(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::nullopt : std::optional<std::string>(value);
}

std::optional<std::string> HomeFolder() {
    std::optional<std::string> home = Environment("HOME");
    if (home && !home->empty()) {
        return home;
    }
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when it has no limit to name; 16384 bytes are used then.
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    // getpwuid_r also returns 0 when the user has no entry, leaving found null, hence both tests.
    // pw_dir points into buffer, so it is copied into a string before buffer goes away.
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
        found != nullptr && found->pw_dir != nullptr && found->pw_dir[0] != '\0') {
        return std::string(found->pw_dir);
    }
    return std::nullopt;
}

}  // namespace

ProgramFiles ChooseProgramFiles(const ProgramDirectoryInputs& inputs) {
    // An explicit folder is taken as it is, with no test that it exists or is writable. The empty
    // shared_directory makes PerUser() false, so LocateProgramFiles does not create it either.
    if (inputs.dir_option) {
        return ProgramFiles{*inputs.dir_option, {}};
    }
    const std::filesystem::path& beside = inputs.executable_directory;
    // An unset writable callback counts as not writable; calling an empty std::function would
    // throw.
    if (!IsPackageProgramFolder(beside) && inputs.writable && inputs.writable(beside)) {
        return ProgramFiles{beside, {}};
    }
    std::filesystem::path data_home;
    if (IsUsableBase(inputs.xdg_data_home)) {
        data_home = *inputs.xdg_data_home;
    } else if (IsUsableBase(inputs.home)) {
        data_home = std::filesystem::path(*inputs.home) / ".local" / "share";
    } else {
        throw UserError(text::Gbk(kNoHomeBefore) + text::GbkFromUtf8(beside.string()) +
                        text::Gbk(kNoHomeAfter));
    }
    // Filling in the second member is what marks the choice as per-user. With XDG_DATA_HOME set to
    // /data the folder is /data/velmofax.
    return ProgramFiles{data_home / kDataFolderName, beside};
}

ProgramDirectoryInputs ProcessProgramDirectoryInputs(
    std::optional<std::filesystem::path> dir_option) {
    ProgramDirectoryInputs inputs;
    inputs.executable_directory = ExecutableDirectory();
    inputs.writable = [](const std::filesystem::path& folder) {
        // Both: write to add files, search to reach them. A read-only file system says no too.
        return ::access(folder.c_str(), W_OK | X_OK) == 0;
    };
    inputs.xdg_data_home = Environment("XDG_DATA_HOME");
    inputs.home = HomeFolder();
    inputs.dir_option = std::move(dir_option);
    return inputs;
}

ProgramFiles LocateProgramFiles(std::optional<std::filesystem::path> dir_option) {
    ProgramFiles files = ChooseProgramFiles(ProcessProgramDirectoryInputs(std::move(dir_option)));
    if (files.PerUser()) {
        CreatePrivateDirectory(files.directory);
    }
    return files;
}

std::filesystem::path ProgramDirectory() {
    return LocateProgramFiles().directory;
}

std::filesystem::path ExecutableDirectory() {
    std::error_code error;
    // Linux names the running executable here; elsewhere this needs the platform's own call.
    std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        return std::filesystem::current_path(error);
    }
    return executable.parent_path();
}

void CreatePrivateDirectory(const std::filesystem::path& directory) {
    // Parents first, each made private as the data folders of XDG want it.
    std::filesystem::path partial;
    // For an absolute path the first part is "/", so /a/b is tried as "/", "/a" and "/a/b".
    for (const std::filesystem::path& part : directory) {
        partial /= part;
        // Creating first and checking afterwards leaves no gap in which another process could make
        // the folder and cause a failure here; an existing folder just falls through to the stat
        // below.
        if (::mkdir(partial.c_str(), 0700) == 0) {
            // mkdir's mode passes through the umask; a new folder is 0700 whatever the umask.
            ::chmod(partial.c_str(), 0700);
            continue;
        }
        // Saved now because stat may overwrite errno.
        const int error_number = errno;
        struct stat status {};
        if (::stat(partial.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
            continue;
        }
        // EEXIST at this point means that something other than a folder holds the name, so "not a
        // directory" is the more useful reason. The message names the whole requested path, even
        // when a parent failed.
        throw UserError(FileErrorMessage(kCannotCreateFolder, directory,
                                         error_number == EEXIST ? ENOTDIR : error_number));
    }
}

}  // namespace velmofax::host

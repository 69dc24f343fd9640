/*
 * Pins what ReadFileIfPresent gives for three kinds of path: nullopt where no file is found, the
 * exact bytes of a plain file, and a UserError for a folder. The paths are all built under the
 * fixture's dir_, so each test prepares its own case there before reading.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "host/file_contents.h"
#include "tests/support/temporary_directory.h"
#include "text/user_error.h"

namespace velmofax::host {
namespace {

class FileContentsTest : public core_test::TemporaryDirectoryTest {};

TEST_F(FileContentsTest, MissingFileOrFolderIsNoFile) {
    EXPECT_EQ(ReadFileIfPresent(dir_ / "none"), std::nullopt);
    EXPECT_EQ(ReadFileIfPresent(dir_ / "no-folder" / "none"), std::nullopt);
    // A path through a plain file is no file either.
    WriteAll(dir_ / "plain", "x");
    EXPECT_EQ(ReadFileIfPresent(dir_ / "plain" / "none"), std::nullopt);
}

TEST_F(FileContentsTest, ReadsEveryByte) {
    // Sizes around the read buffer, with zero bytes and CRs kept as they are.
    for (const std::size_t size : {std::size_t{0}, std::size_t{65535}, std::size_t{65536},
                                   std::size_t{65537}, std::size_t{200000}}) {
        std::string bytes(size, '\0');
        for (std::size_t i = 0; i < size; ++i) {
            // Since 7 and 256 share no factor, the pattern runs through all 256 values before it
            // repeats: 0, 7, 14 up to 252, then 3.
            bytes[i] = static_cast<char>(i * 7 % 256);
        }
        WriteAll(dir_ / "f", bytes);
        // Size 0 expects an optional holding an empty string, which is not equal to nullopt.
        EXPECT_EQ(ReadFileIfPresent(dir_ / "f"), std::optional<std::string>(bytes)) << size;
    }
}

TEST_F(FileContentsTest, FolderInPlaceOfTheFileFailsNamingIt) {
    std::filesystem::create_directory(dir_ / "f");
    try {
        ReadFileIfPresent(dir_ / "f");
        FAIL() << "expected a failure";
    } catch (const UserError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Cannot read file " + (dir_ / "f").string() + ": Is a directory");
    }
}

}  // namespace
}  // namespace velmofax::host

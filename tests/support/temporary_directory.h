/*
 * Gives each GoogleTest case its own folder under the system's temporary directory, with helpers
 * that write, read and count files. SetUp builds dir_ before the test body runs and TearDown
 * deletes it with its contents, so a fixture that overrides either one must call the base version
 * too.
 */
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

namespace velmofax::core_test {

// A fresh, empty folder per test case, removed afterwards: the program directory of the test.
class TemporaryDirectoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string("velmofax-") + info->test_suite_name() + "-" + info->name() +
                           "-" + std::to_string(::getpid());
        // Parameterized tests carry "/" in their names; left in, it would nest folders, and
        // TearDown would remove only the innermost.
        for (char& c : name) {
            if (c == '/') {
                c = '_';
            }
        }
        dir_ = std::filesystem::temp_directory_path() / name;
        // Clears what an earlier process with the same id may have left behind.
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::string ReadAll(const std::filesystem::path& path) const {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }
    void WriteAll(const std::filesystem::path& path, std::string_view bytes) const {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    // Counts direct entries only: a subfolder is one, whatever it holds.
    std::size_t EntriesInDir() const {
        return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(dir_),
                                                      std::filesystem::directory_iterator()));
    }

    std::filesystem::path dir_;
};

}  // namespace velmofax::core_test

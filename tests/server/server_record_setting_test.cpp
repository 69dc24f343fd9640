#include "server/record_setting.h"

#include <gtest/gtest.h>

#include <string>

#include "record/record_error.h"
#include "tests/support/case_name.h"
#include "tests/support/temporary_directory.h"
#include "text/gbk_codec.h"

namespace velmofax::server {
namespace {

struct SettingCase {
    const char* name;
    const char* file;      // nullptr: no file
    const char* location;  // what is read; nullptr: refused
    const char* message;   // a piece of the refusal (UTF-8)
};

void PrintTo(const SettingCase& c, std::ostream* out) {
    *out << c.name;
}

class RecordSettingTest : public core_test::TemporaryDirectoryTest,
                          public ::testing::WithParamInterface<SettingCase> {};

TEST_P(RecordSettingTest, ReadsTheServerOrSaysWhatIsWrongWhere) {
    const SettingCase& c = GetParam();
    if (c.file != nullptr) {
        WriteAll(RecordSettingPath(dir_), c.file);
    }
    if (c.location != nullptr) {
        EXPECT_EQ(ReadRecordSetting(dir_), c.location);
        return;
    }
    try {
        ReadRecordSetting(dir_);
        ADD_FAILURE() << "accepted";
    } catch (const record::RecordError& error) {
        const std::string message = text::Utf8FromGbk(error.what());
        EXPECT_NE(message.find(RecordSettingPath(dir_).string()), std::string::npos) << message;
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
        EXPECT_EQ(message.find("secret"), std::string::npos) << message;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, RecordSettingTest,
    ::testing::Values(
        SettingCase{"NoFile", nullptr, "", ""},
        SettingCase{"OnlyComments", "; 搜索记录\r\n# none\r\n\r\n", "", ""},
        SettingCase{"EmptyValueMeansTheFile", "record=\r\n", "", ""},
        SettingCase{"Server",
                    "\xEF\xBB\xBF; shared\r\n record = postgresql://db.example/velmofax \r\n",
                    "postgresql://db.example/velmofax", ""},
        SettingCase{"UnknownKey", "; x\nserver=postgresql://db.example/v\n", nullptr, "第 2 行"},
        SettingCase{"NoEquals", "postgresql://db.example/v\n", nullptr, "第 1 行"},
        SettingCase{"Twice", "record=postgresql://a/v\nrecord=postgresql://b/v\n", nullptr,
                    "第 2 行"},
        SettingCase{"NotAServer", "record=C:\\velmofax.db\n", nullptr, "无法识别"},
        SettingCase{"PasswordInTheUrl", "record=postgresql://team:secret@db.example/v\n", nullptr,
                    "含有密码"},
        SettingCase{"PasswordParameter", "record=postgresql://db.example/v?password=secret\n",
                    nullptr, "PGPASSWORD"}),
    testing_support::CaseName());

}  // namespace
}  // namespace velmofax::server

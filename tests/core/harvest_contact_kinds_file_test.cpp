#include "harvest/contact_kinds_file.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/temporary_directory.h"
#include "text/gbk_codec.h"
#include "text/user_error.h"

namespace velmofax::harvest {
namespace {

class ContactKindsFileTest : public core_test::TemporaryDirectoryTest {
protected:
    std::filesystem::path File() const { return dir_ / kContactKindsFileName; }
};

TEST_F(ContactKindsFileTest, KeepsTheChoiceAndNoFileMeansNone) {
    EXPECT_EQ(ReadContactKindsFile(dir_), std::nullopt);
    ContactKinds kinds = ContactKinds::FaxOnly();
    kinds.Add(ContactKind::kEmail);
    WriteContactKindsFile(dir_, kinds);
    EXPECT_EQ(ReadAll(File()), "fax,email\r\n");
    EXPECT_EQ(ReadContactKindsFile(dir_), kinds);
    // Written by hand: an LF end and "all" read too.
    WriteAll(File(), "all\n");
    EXPECT_EQ(ReadContactKindsFile(dir_), ContactKinds::All());
}

TEST_F(ContactKindsFileTest, OtherContentIsNamedWithTheFile) {
    for (const char* content : {"fax,pager\r\n", "\r\n", "fax\r\nphone\r\n"}) {
        WriteAll(File(), content);
        try {
            ReadContactKindsFile(dir_);
            ADD_FAILURE() << content;
        } catch (const UserError& error) {
            const std::string message = text::Utf8FromGbk(error.what());
            EXPECT_NE(message.find("识别设置文件 " + File().string()), std::string::npos)
                << message;
            EXPECT_NE(message.find("本次只识别传真"), std::string::npos) << message;
        }
    }
}

}  // namespace
}  // namespace velmofax::harvest

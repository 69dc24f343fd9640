#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "host/line_chunk_reader.h"
#include "tests/support/temporary_directory.h"
#include "text/user_error.h"

namespace velmofax::host {
namespace {

class LineChunkReaderTest : public core_test::TemporaryDirectoryTest {
protected:
    // Every piece, checking on the way that each but the last ends with a line break.
    static std::vector<std::string> Pieces(LineChunkReader& reader) {
        std::vector<std::string> pieces;
        for (std::string_view piece = reader.Next(); !piece.empty(); piece = reader.Next()) {
            if (!pieces.empty()) {
                EXPECT_EQ(pieces.back().back(), '\n');
            }
            pieces.emplace_back(piece);
        }
        EXPECT_TRUE(reader.Next().empty());
        return pieces;
    }
    static std::string Joined(const std::vector<std::string>& pieces) {
        std::string joined;
        for (const std::string& piece : pieces) {
            joined += piece;
        }
        return joined;
    }
};

TEST_F(LineChunkReaderTest, PiecesEndAtLineBreaksAndAddUpToTheFile) {
    const std::size_t buffer = LineChunkReader::kBufferBytes;
    const std::string short_lines = [] {
        std::string text;
        for (int i = 0; text.size() < 3 * LineChunkReader::kBufferBytes; ++i) {
            text += "line " + std::to_string(i) + (i % 3 == 0 ? "\r\n" : "\n");
        }
        return text;
    }();
    const std::vector<std::string> contents = {
        "",
        "\n",
        "no break at the end",
        "a\r\nb\n",
        short_lines,
        short_lines + "unfinished",
        // Lines longer than the buffer, one of them last and unfinished.
        std::string(buffer + 10, 'x') + "\n" + short_lines + std::string(2 * buffer + 3, 'y'),
        std::string(buffer - 1, 'z') + "\n",
    };
    for (const std::string& content : contents) {
        SCOPED_TRACE(content.size());
        const std::filesystem::path path = dir_ / "page.txt";
        WriteAll(path, content);
        LineChunkReader by_name(path);
        EXPECT_EQ(Joined(Pieces(by_name)), content);

        const int fd = ::open(path.c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        {
            LineChunkReader by_descriptor(fd, "standard input");
            EXPECT_EQ(Joined(Pieces(by_descriptor)), content);
        }
        // The descriptor is the caller's.
        EXPECT_EQ(::close(fd), 0);
    }
}

// A reader that keeps lines up to a length hands out a line longer than its buffer cut to that
// length, with its line break, and keeps its buffer: a line without end costs no more memory.
TEST_F(LineChunkReaderTest, LongLinesAreCutWhenAskedFor) {
    const std::size_t buffer = LineChunkReader::kBufferBytes;
    const std::string head = "head " + std::string(5000, 'h');
    struct Case {
        const char* name;
        std::string content;
        std::string expected;  // the pieces joined
    };
    const Case cases[] = {
        {"long line", head + std::string(3 * buffer, 'x') + "\nnext\n",
         head.substr(0, 4097) + "\nnext\n"},
        {"long last line without break", head + std::string(3 * buffer, 'x'), head.substr(0, 4097)},
        {"line feed right after the buffer",
         head + std::string(buffer - head.size(), 'x') + "\nb\n", head.substr(0, 4097) + "\nb\n"},
        // Lines that fit the buffer come whole.
        {"shorter than the buffer", head + "\nb", head + "\nb"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path path = dir_ / "page.txt";
        WriteAll(path, c.content);
        LineChunkReader reader(path);
        reader.KeepLinesUpTo(4097);
        const std::vector<std::string> pieces = Pieces(reader);
        EXPECT_TRUE(Joined(pieces) == c.expected) << Joined(pieces).size();
        for (const std::string& piece : pieces) {
            EXPECT_LE(piece.size(), buffer);
        }
    }
}

TEST_F(LineChunkReaderTest, LineWithoutEndIsCutToo) {
    // 100 MB without a line feed through a pipe, as /dev/zero would give it without end: one
    // piece of the length kept, not 100 MB.
    int pipe_fds[2];
    ASSERT_EQ(::pipe(pipe_fds), 0);
    const pid_t feeder = ::fork();
    ASSERT_GE(feeder, 0);
    if (feeder == 0) {
        ::close(pipe_fds[0]);
        const std::string zeros(1 << 16, '\0');
        for (int i = 0; i < 1600; ++i) {  // 100 MB
            if (::write(pipe_fds[1], zeros.data(), zeros.size()) < 0) {
                ::_exit(1);
            }
        }
        ::_exit(0);
    }
    ::close(pipe_fds[1]);
    LineChunkReader reader(pipe_fds[0], "pipe");
    reader.KeepLinesUpTo(4097);
    const std::string_view piece = reader.Next();
    EXPECT_EQ(piece.size(), 4097u);
    EXPECT_TRUE(reader.Next().empty());
    ::close(pipe_fds[0]);
    int status = 0;
    ::waitpid(feeder, &status, 0);
}

TEST_F(LineChunkReaderTest, FailsNamingTheFile) {
    for (const std::filesystem::path& path : {dir_ / "missing.txt", dir_}) {
        try {
            LineChunkReader reader(path);
            ADD_FAILURE() << path;
        } catch (const UserError& error) {
            EXPECT_EQ(
                std::string(error.what()).rfind("Cannot open file " + path.string() + ": ", 0), 0u)
                << error.what();
        }
    }
}

}  // namespace
}  // namespace velmofax::host

/*
 * Reads the program's own options from the command line and composes the help text. Parsing leaves
 * argv as it is and passes over arguments it does not know, so Qt can still read them. Problems
 * are gathered in the error field rather than thrown, and the caller decides what to print.
 */
#include "app/desktop_options.h"

#include <string_view>

#include "host/program_directory.h"
#include "text/gbk_codec.h"
#include "text/user_error.h"

namespace velmofax::app {
namespace {

constexpr char kUsage[] =
    "usage: velmofax [--dir DIR] [QT_OPTIONS]\n"
    "       velmofax --help | --version\n";

// Ends in a colon because DesktopHelpText appends the folder, or the reason there is none, right
// after it.
constexpr char kDescription[] =
    "\n"
    "Velmofax (铂鸥传真搜索) harvests fax numbers from web search engines: a keyword list is\n"
    "sent line by line to a search engine in the built-in browser, the result pages are read\n"
    "and every fax number found is listed. This is the window program; velmofax-cli runs the\n"
    "same searches and tools from a command line.\n"
    "\n"
    "  --dir DIR   keep the program's files in DIR\n"
    "  --help      show this text\n"
    "  --version   show the version\n"
    "\n"
    "Qt's own options (-style, -platform ...) are accepted too.\n"
    "\n"
    "The program keeps its files (velmofaxbody.ini: the keyword list, velmofaxscan.ini: the\n"
    "progress, velmofaxengines.ini: the engines' hosts) in its program directory: the folder of\n"
    "the program when you can write there, else $XDG_DATA_HOME/velmofax (by default\n"
    "~/.local/share/velmofax), made when first needed. With --dir, DIR. For you, now:\n";

}  // namespace

DesktopOptions ParseDesktopOptions(int argc, char** argv) {
    DesktopOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--") {
            break;
        }
        if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--version") {
            options.version = true;
        } else if (arg == "--dir" || arg.starts_with("--dir=")) {
            if (options.dir) {
                // The first folder is kept. The second one's separate value is not skipped, but
                // read as the next argument.
                options.error = "--dir given twice";
            } else if (arg != "--dir") {
                // Drops the six characters of "--dir=": "--dir=/srv/fax" gives /srv/fax, while a
                // bare "--dir=" gives an empty path, refused below.
                options.dir = std::filesystem::path(arg.substr(6));
            } else if (i + 1 < argc) {
                // Stepping i past the value keeps it from being read as an option, even when it
                // begins with a dash.
                options.dir = std::filesystem::path(argv[++i]);
            } else {
                options.error = "--dir needs DIR";
            }
            if (options.dir && options.dir->empty()) {
                options.error = "--dir needs DIR";
            }
        }
    }
    // The usage text is added once, after the loop, and ends in a line break, so the caller prints
    // the error as it stands.
    if (!options.error.empty()) {
        options.error += "\n";
        options.error += kUsage;
    }
    return options;
}

std::string DesktopHelpText(const std::optional<std::filesystem::path>& dir) {
    std::string text = kUsage;
    text += kDescription;
    // A UserError becomes the last line of the text, so help still appears when no folder can be
    // had. Its message is GBK and the help is UTF-8, hence the conversion.
    try {
        const host::ProgramFiles files =
            host::ChooseProgramFiles(host::ProcessProgramDirectoryInputs(dir));
        text += "  " + files.directory.string() + "\n";
        if (files.PerUser()) {
            text += "  (an engines file in " + files.shared_directory.string() +
                    " applies when that folder has none)\n";
        }
    } catch (const UserError& error) {
        text += "  none: " + text::Utf8FromGbk(error.what()) + "\n";
    }
    return text;
}

}  // namespace velmofax::app

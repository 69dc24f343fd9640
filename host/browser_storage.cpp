#include "host/browser_storage.h"

#include <system_error>

#include "text/gbk_codec.h"
#include "text/user_error.h"

namespace velmofax::host {

std::filesystem::path BrowserStorageDirectory(const std::filesystem::path& program_directory) {
    return program_directory / kBrowserStorageFolder;
}

bool RemoveBrowserStorage(const std::filesystem::path& program_directory) {
    const std::filesystem::path folder = BrowserStorageDirectory(program_directory);
    std::error_code error;
    const bool there = std::filesystem::symlink_status(folder, error).type() !=
                       std::filesystem::file_type::not_found;
    if (!there) {
        return false;
    }
    std::filesystem::remove_all(folder, error);
    if (error) {
        throw UserError(text::Gbk("无法删除浏览器的 Cookie 和网站数据：") +
                        text::GbkFromUtf8(folder.string()) + " (" +
                        text::GbkFromUtf8(error.message()) + ")");
    }
    return true;
}

}  // namespace velmofax::host

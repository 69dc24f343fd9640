#pragma once

#include <QDialog>
#include <filesystem>

#include "app/link_label.h"

class QFrame;
class QLabel;
class QPushButton;

namespace velmofax::app {

// The About box: the product's name and version, the maker's logo and name, and three links
// to the maker. Created once and shown modally by the About command. OK, Enter, Esc and the close
// box close it.
class AboutBox final : public QDialog {
    Q_OBJECT
public:
    explicit AboutBox(OpenUrlFunction open_url, QWidget* parent = nullptr);

    static constexpr int kClientWidth = 272;
    static constexpr int kClientHeight = 190;

    // The links' captions and addresses (UTF-8). Illustrative, on a reserved domain.
    static constexpr char kSiteCaption[] = "澜拓软件主页：www.velmofax.example";
    static constexpr char kSiteAddress[] = "http://www.velmofax.example/";
    static constexpr char kDownloadCaption[] = "软件下载：down.velmofax.example";
    static constexpr char kDownloadAddress[] = "http://down.velmofax.example/velmofax/";
    static constexpr char kContactCaption[] = "QQ：000000000  电话：0755-0000-0000";
    static constexpr char kContactAddress[] = "mailto:support@velmofax.example";

    // The controls, named after their role; all children of panel_, at its coordinates.
    QFrame* panel_ = nullptr;
    QLabel* logo_ = nullptr;  // the maker's logo
    QLabel* product_name_ = nullptr;
    QLabel* version_ = nullptr;
    QLabel* maker_name_ = nullptr;        // the maker's name
    LinkLabel* site_link_ = nullptr;      // the maker's home page
    LinkLabel* download_link_ = nullptr;  // where the program is downloaded
    LinkLabel* contact_link_ = nullptr;   // a mail to the maker
    QPushButton* ok_button_ = nullptr;
    // Where the program's files are, left of OK; a click opens the folder. Absent until
    // ShowFilesFolder.
    LinkLabel* files_folder_link_ = nullptr;

    void Ok();  // OK: closes the box
    // Shows the folder of the program's files, shortened to fit left of OK (the whole path in
    // its tool tip).
    void ShowFilesFolder(const std::filesystem::path& folder);

protected:
    void showEvent(QShowEvent* event) override;

private:
    OpenUrlFunction open_url_;
};

}  // namespace velmofax::app

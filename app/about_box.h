#pragma once

#include <QDialog>
#include <filesystem>

#include "app/link_label.h"

class QFrame;
class QLabel;
class QPushButton;

namespace velmofax::app {

// The About box (TForm2): the product's name and version, the maker's logo and name, and three
// links to the maker. Created once and shown modally by the About command. OK, Enter and the
// close box close it; Esc does not.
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

    // The controls, named as in the layout; all children of Panel1, at its coordinates.
    QFrame* Panel1 = nullptr;
    QLabel* ProgramIcon = nullptr;  // the maker's logo
    QLabel* ProductName = nullptr;
    QLabel* Version = nullptr;
    QLabel* Image1 = nullptr;  // the maker's name
    LinkLabel* cwHyperLink1 = nullptr;
    LinkLabel* cwHyperLink3 = nullptr;
    LinkLabel* cwHyperLink2 = nullptr;
    QPushButton* OKButton = nullptr;
    // Where the program's files are, left of OK; a click opens the folder. Absent until
    // ShowFilesFolder.
    LinkLabel* FilesFolder = nullptr;

    void OKButtonClick();
    // Shows the folder of the program's files, shortened to fit left of OK (the whole path in
    // its tool tip).
    void ShowFilesFolder(const std::filesystem::path& folder);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    OpenUrlFunction open_url_;
};

}  // namespace velmofax::app

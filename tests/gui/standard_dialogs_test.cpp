// Qt's standard dialogs as the program shows them: in Chinese through Qt's own translations,
// with each file pattern shown once; and the message for an address the desktop cannot open.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTranslator>
#include <QUrl>

#include "app/address_opening.h"
#include "app/dialogs.h"
#include "app/qt_translations.h"
#include "tests/gui/file_dialog_closer.h"
#include "tests/support/fake_dialogs.h"

using velmofax::app::FileDialogOptions;
using velmofax::gui_test::FakeDialogs;

namespace {

QString U(const char* utf8) {
    return QString::fromUtf8(utf8);
}

bool HasChinese(const QString& text) {
    for (const QChar c : text) {
        if (c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF) {
            return true;
        }
    }
    return false;
}

}  // namespace

class StandardDialogsTest : public QObject {
    Q_OBJECT

private slots:
    void fileFilterShowsEachPatternOnce_data() {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("qt");
        QTest::newRow("save dialog") << "Text files(*.txt)|*.txt|All files(*.*)|*.*"
                                     << "Text files (*.txt);;All files (*)";
        QTest::newRow("merge dialogs")
            << U("文本文件(*.txt)|*.txt|所有文件(*.*)|*.*") << U("文本文件 (*.txt);;所有文件 (*)");
        QTest::newRow("caption without a pattern") << "Lists|*.txt;*.ini"
                                                   << "Lists (*.txt *.ini)";
        QTest::newRow("parentheses inside the caption") << "Files (old)(*.lst)|*.lst"
                                                        << "Files (old) (*.lst)";
        QTest::newRow("no filter") << QString() << QString();
    }
    void fileFilterShowsEachPatternOnce() {
        QFETCH(QString, filter);
        QFETCH(QString, qt);
        QCOMPARE(velmofax::app::QtFileFilter(filter), qt);
    }

    void missingTranslationsLeaveQtsEnglish() {
        QTemporaryDir empty;
        QTranslator translator;
        QVERIFY(!velmofax::app::InstallQtTranslations(translator, empty.path()));
        QCOMPARE(QDialogButtonBox::tr("Cancel"), QString("Cancel"));
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QString("Cancel"));
    }

    // The save dialog, as the program opens it: Chinese texts, and the filters as given once.
    void saveDialogSpeaksChinese() {
        QTranslator translator;
        QVERIFY2(velmofax::app::InstallQtTranslations(translator),
                 qPrintable(velmofax::app::QtTranslationsFolder()));
        QVERIFY(HasChinese(QCoreApplication::translate("QPlatformTheme", "Cancel")));

        QTemporaryDir dir;
        QString title;
        QString file_name_label;
        QString file_type_label;
        QStringList shown_filters;
        QTimer look;
        look.setInterval(20);
        connect(&look, &QTimer::timeout, this, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (dialog == nullptr || !dialog->isVisible()) {
                return;
            }
            look.stop();
            title = dialog->windowTitle();
            file_name_label = dialog->labelText(QFileDialog::FileName);
            file_type_label = dialog->labelText(QFileDialog::FileType);
            // The filter list as the user sees it.
            for (QComboBox* box : dialog->findChildren<QComboBox*>()) {
                QStringList items;
                for (int i = 0; i < box->count(); ++i) {
                    items << box->itemText(i);
                }
                if (items.join(u' ').contains(QLatin1String("(*"))) {
                    shown_filters = items;
                }
            }
            dialog->reject();
        });
        look.start();
        velmofax::app::QtDialogs dialogs;
        const QString chosen = dialogs.SaveFileName(
            nullptr,
            FileDialogOptions{U("搜索结果保存为"), U("文本文件(*.txt)|*.txt|所有文件(*.*)|*.*"),
                              "txt", dir.path(), QString()});
        QCoreApplication::removeTranslator(&translator);

        QVERIFY(chosen.isEmpty());
        QCOMPARE(title, U("搜索结果保存为"));
        QVERIFY2(HasChinese(file_name_label), qPrintable(file_name_label));
        QVERIFY2(HasChinese(file_type_label), qPrintable(file_type_label));
        QCOMPARE(shown_filters, QStringList({U("文本文件 (*.txt)"), U("所有文件 (*)")}));
    }

    // A bare name typed under a filter of one extension gets that extension, so that 保存 under
    // "CSV 文件" writes a CSV file; under the text filter, and with no filter chosen, ".txt".
    void chosenFilterGivesABareNameItsExtension_data() {
        QTest::addColumn<int>("filter_index");
        QTest::addColumn<QString>("file");
        QTest::newRow("none chosen") << -1 << "out.txt";
        QTest::newRow("text") << 0 << "out.txt";
        QTest::newRow("CSV") << 1 << "out.csv";
        QTest::newRow("workbook") << 2 << "out.xlsx";
        QTest::newRow("every file") << 3 << "out.txt";
    }
    void chosenFilterGivesABareNameItsExtension() {
        QFETCH(int, filter_index);
        QFETCH(QString, file);
        QTemporaryDir dir;
        bool typed = false;
        QTimer look;
        look.setInterval(20);
        connect(&look, &QTimer::timeout, this, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (dialog == nullptr || !dialog->isVisible()) {
                return;
            }
            look.stop();
            if (filter_index >= 0) {
                for (QComboBox* box : dialog->findChildren<QComboBox*>()) {
                    if (box->count() == 4) {
                        box->setCurrentIndex(filter_index);
                        // As a choice by hand signals it.
                        emit box->activated(filter_index);
                        emit box->textActivated(box->itemText(filter_index));
                    }
                }
            }
            auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            if (name != nullptr) {
                name->setText(QStringLiteral("out"));
                typed = true;
            }
            QMetaObject::invokeMethod(dialog, "accept");
        });
        look.start();
        velmofax::app::QtDialogs dialogs;
        const QString chosen = dialogs.SaveFileName(
            nullptr, FileDialogOptions{U("搜索结果保存为"),
                                       U("文本文件(*.txt)|*.txt|CSV 文件 (*.csv)|*.csv|"
                                         "Excel 工作簿 (*.xlsx)|*.xlsx|所有文件(*.*)|*.*"),
                                       "txt", dir.path(), QString()});
        QVERIFY(typed);
        QCOMPARE(chosen, dir.filePath(file));
    }

    // The dialogs list a folder without opening its files: to tell a file's kind by its content
    // they would open and close it, and closing any descriptor of a file drops every POSIX lock
    // the process holds on it, the record's SQLite locks among them. Locks held here on files
    // whose names tell nothing (velmofax.db-shm, a file without extension) survive a dialog that
    // showed them.
    void fileDialogsLeaveTheLocksOfTheFilesTheyList() {
        QTemporaryDir dir;
        const QStringList names = {QStringLiteral("velmofax.db"), QStringLiteral("velmofax.db-shm"),
                                   QStringLiteral("velmofax.db-wal"), QStringLiteral("numbers")};
        std::vector<int> held;
        for (const QString& name : names) {
            QFile file(dir.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(name == names[0] ? QByteArray("SQLite format 3", 16) + QByteArray(4080, '\0')
                                        : QByteArray("0755-12345678\r\n").repeated(100));
            file.close();
            const int fd = ::open(QFile::encodeName(file.fileName()).constData(), O_RDWR);
            QVERIFY(fd >= 0);
            struct flock lock {};
            lock.l_type = F_RDLCK;
            lock.l_whence = SEEK_SET;
            lock.l_start = 0;
            lock.l_len = 1;
            QVERIFY(::fcntl(fd, F_SETLK, &lock) == 0);
            held.push_back(fd);
        }

        for (const bool save : {false, true}) {
            velmofax::gui_test::FileDialogCloser closer(dir.path(), names);
            velmofax::app::QtDialogs dialogs;
            const FileDialogOptions options{U("选择待合并的数据文件"), U("所有文件(*.*)|*.*"),
                                            "txt", dir.path(), QString()};
            if (save) {
                dialogs.SaveFileName(nullptr, options);
            } else {
                dialogs.OpenFileNames(nullptr, options);
            }
            QVERIFY(closer.Closed());
            // Another process asks whether it could write-lock what this one holds.
            const pid_t child = ::fork();
            if (child == 0) {
                int lost = 0;
                for (int i = 0; i < names.size(); ++i) {
                    const int fd =
                        ::open(QFile::encodeName(dir.filePath(names[i])).constData(), O_RDWR);
                    struct flock probe {};
                    probe.l_type = F_WRLCK;
                    probe.l_whence = SEEK_SET;
                    probe.l_start = 0;
                    probe.l_len = 1;
                    if (fd < 0 || ::fcntl(fd, F_GETLK, &probe) != 0 || probe.l_type == F_UNLCK) {
                        lost |= 1 << i;
                    }
                }
                ::_exit(lost);
            }
            int status = 0;
            QCOMPARE(::waitpid(child, &status, 0), child);
            QVERIFY(WIFEXITED(status));
            QVERIFY2(WEXITSTATUS(status) == 0,
                     qPrintable(QStringLiteral("locks lost (bit per file of %1): %2")
                                    .arg(names.join(u' '))
                                    .arg(WEXITSTATUS(status))));
        }
        for (const int fd : held) {
            ::close(fd);
        }
    }

    void addressTheDesktopCannotOpenIsReported_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("opens");
        QTest::addColumn<QString>("message");
        QTest::newRow("web page opened")
            << "http://down.velmofax.example/velmofax/" << true << QString();
        QTest::newRow("web page without a browser")
            << "http://down.velmofax.example/velmofax/" << false
            << U("无法打开网页：http://down.velmofax.example/velmofax/"
                 "\n没有找到能打开它的网页浏览器。"
                 "请安装网页浏览器，或者在浏览器中手工打开这个网址。");
        QTest::newRow("mail without a mail program")
            << "mailto:support@velmofax.example" << false
            << U("无法给 support@velmofax.example 写信：\n没有找到能写邮件的程序。"
                 "请安装邮件程序，或者手工给这个地址写信。");
    }
    void addressTheDesktopCannotOpenIsReported() {
        QFETCH(QString, address);
        QFETCH(bool, opens);
        QFETCH(QString, message);
        FakeDialogs dialogs;
        std::vector<QUrl> asked;
        velmofax::app::OpenAddress(
            [&](const QUrl& url) {
                asked.push_back(url);
                return opens;
            },
            dialogs, nullptr, QUrl(address));
        QCOMPARE(asked, std::vector<QUrl>{QUrl(address)});
        QCOMPARE(dialogs.informations, message.isEmpty() ? QStringList() : QStringList{message});
    }
};

QTEST_MAIN(StandardDialogsTest)
#include "standard_dialogs_test.moc"

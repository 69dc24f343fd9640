#pragma once

// Closes the file dialog a window opens modally once it has looked at the files of a folder.

#include <QApplication>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <utility>

namespace velmofax::gui_test {

// Watches for the modal file dialog and cancels it once it lists every one of `names` in
// `folder` with its kind and icon: by then it has learnt what it wanted to know of them.
class FileDialogCloser {
public:
    FileDialogCloser(QString folder, QStringList names)
        : folder_(std::move(folder)), names_(std::move(names)) {
        timer_.setInterval(20);
        QObject::connect(&timer_, &QTimer::timeout, [this] { Look(); });
        timer_.start();
    }

    // Whether the dialog was closed after listing them all.
    bool Closed() const { return closed_; }

private:
    void Look() {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        auto* model = dialog != nullptr ? dialog->findChild<QFileSystemModel*>() : nullptr;
        if (model == nullptr) {
            return;
        }
        const QModelIndex folder = model->index(folder_);
        qsizetype known = 0;
        for (int row = 0; row < model->rowCount(folder); ++row) {
            const QModelIndex file = model->index(row, 0, folder);
            if (names_.contains(model->fileName(file)) && !model->type(file).isEmpty() &&
                !model->data(file, Qt::DecorationRole).isNull()) {
                ++known;
            }
        }
        if (known == names_.size()) {
            closed_ = true;
            timer_.stop();
            dialog->reject();
        }
    }

    QString folder_;
    QStringList names_;
    QTimer timer_;
    bool closed_ = false;
};

}  // namespace velmofax::gui_test

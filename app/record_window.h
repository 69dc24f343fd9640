#pragma once

#include <QDialog>
#include <QString>
#include <functional>
#include <vector>

#include "record/harvest_store.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QTableWidget;

namespace velmofax::app {

class Dialogs;

// The 记录 window: the runs in the harvest record, newest first (start time, engine, keyword
// lines searched, pages, numbers listed, companies named, how the run ended), and for the chosen
// runs, their numbers put back into the number list or exported to a file, all of them or only
// those no earlier run found.
class RecordWindow final : public QDialog {
    Q_OBJECT
public:
    // `put_in_list` receives the finds to put back: the listed numbers of the chosen runs, oldest
    // first, only the new ones when asked. `folder` is where the export dialog opens, updated as
    // files are chosen; it outlives the window.
    RecordWindow(record::HarvestStore& store, Dialogs& dialogs,
                 std::function<void(const record::FindFilter&)> put_in_list, QString& folder,
                 QWidget* parent = nullptr);

    // Reads the runs from the record; throws UserError when it cannot.
    void Refresh();

    // The chosen runs, oldest first.
    std::vector<record::RunId> ChosenRuns() const;
    // Chooses the runs with these ids, and no others.
    void ChooseRuns(const std::vector<record::RunId>& runs);
    // The chosen runs' listed numbers; with 只要新号码, only those that no run before the first
    // chosen one found.
    record::FindFilter ChosenFinds() const;

    void PutInList();   // 放入号码列表: their numbers into the list, then the window closes
    void ExportRuns();  // 导出: their numbers into a .csv, .xlsx or .txt file

    // The controls, named after their role.
    QTableWidget* run_list_ = nullptr;
    QPushButton* put_in_list_button_ = nullptr;
    QPushButton* export_button_ = nullptr;
    QPushButton* close_button_ = nullptr;
    QCheckBox* new_only_switch_ = nullptr;  // 只要新号码
    QLabel* message_label_ = nullptr;

private:
    void Guarded(const std::function<void()>& handler);
    void ChoiceChanged();

    record::HarvestStore& store_;
    Dialogs& dialogs_;
    std::function<void(const record::FindFilter&)> put_in_list_;
    QString& folder_;
};

}  // namespace velmofax::app

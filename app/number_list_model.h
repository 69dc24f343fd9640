#pragma once

#include <QAbstractTableModel>

#include "harvest/number_list.h"

namespace velmofax::app {

// The number list (ListView1) as a one-column table: a view on the run's NumberList, never a
// copy of it, so a million numbers cost the list's memory once and an append costs the same at
// any length.
class NumberListModel final : public QAbstractTableModel, public harvest::NumberList::Observer {
    Q_OBJECT
public:
    // Observes `numbers` from now on; the list must outlive the model.
    explicit NumberListModel(harvest::NumberList& numbers, QObject* parent = nullptr);
    ~NumberListModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // NumberList::Observer
    void NumberAppended(std::size_t index) override;
    void NumbersCleared() override;

private:
    harvest::NumberList& numbers_;
    // The rows the views know of; the list is one ahead while an append is announced.
    int rows_ = 0;
};

}  // namespace velmofax::app

#include "app/number_list_model.h"

#include <algorithm>
#include <climits>

#include "browser/qt_gbk.h"

namespace velmofax::app {
namespace {

constexpr char kNumberColumnCaption[] = "传真号码";

}  // namespace

NumberListModel::NumberListModel(harvest::NumberList& numbers, QObject* parent)
    : QAbstractTableModel(parent), numbers_(numbers) {
    rows_ = static_cast<int>(std::min<std::size_t>(numbers_.Size(), INT_MAX));
    numbers_.SetObserver(this);
}

NumberListModel::~NumberListModel() {
    numbers_.SetObserver(nullptr);
}

int NumberListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : rows_;
}

int NumberListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 1;
}

QVariant NumberListModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid() || index.column() != 0 || index.row() < 0 ||
        index.row() >= rows_) {
        return {};
    }
    return browser::QStringFromGbk(numbers_.At(static_cast<std::size_t>(index.row())));
}

QVariant NumberListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role == Qt::DisplayRole && orientation == Qt::Horizontal && section == 0) {
        return QString::fromUtf8(kNumberColumnCaption);
    }
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags NumberListModel::flags(const QModelIndex& index) const {
    // Selectable, never editable.
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

void NumberListModel::NumberAppended(std::size_t index) {
    // A view's rows are counted in int; beyond that the list goes on growing unseen.
    if (index >= static_cast<std::size_t>(INT_MAX) || static_cast<int>(index) < rows_) {
        return;
    }
    const int last = static_cast<int>(index);
    beginInsertRows(QModelIndex(), rows_, last);
    rows_ = last + 1;
    endInsertRows();
}

void NumberListModel::NumbersCleared() {
    beginResetModel();
    rows_ = 0;
    endResetModel();
}

}  // namespace velmofax::app

/*
 * Feeds a harvest::NumberList to Qt views as a read-only table. The list reports appended and
 * cleared numbers through the observer calls; these move rows_, the row count the views go by,
 * while cell text is fetched from the list when a view asks for it. Keywords come separately
 * through LabelRows, which may name rows already on show and then has them repainted.
 */
#include "app/number_list_model.h"

#include <algorithm>
#include <climits>

#include "browser/qt_gbk.h"

namespace velmofax::app {
namespace {

constexpr char kNumberColumnCaption[] = "传真号码";
constexpr char kRegionColumnCaption[] = "地区";
constexpr char kKeywordColumnCaption[] = "关键字";

}  // namespace

NumberListModel::NumberListModel(harvest::NumberList& numbers, QObject* parent)
    : QAbstractTableModel(parent), numbers_(numbers) {
    // Numbers already in the list count as rows from the start; no view is attached yet, so no
    // insertion needs announcing.
    rows_ = static_cast<int>(std::min<std::size_t>(numbers_.Size(), INT_MAX));
    numbers_.SetObserver(this);
}

NumberListModel::~NumberListModel() {
    // The list outlives the model and would otherwise call back into a destroyed object.
    numbers_.SetObserver(nullptr);
}

int NumberListModel::rowCount(const QModelIndex& parent) const {
    // A valid parent is a cell, and the cells of a table have no children.
    return parent.isValid() ? 0 : rows_;
}

int NumberListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumnCount;
}

QVariant NumberListModel::data(const QModelIndex& index, int role) const {
    // The region and the keyword are cut short in their narrow columns: the tool tip tells them
    // whole.
    const bool tool_tip = role == Qt::ToolTipRole && index.column() != kNumberColumn;
    if ((role != Qt::DisplayRole && !tool_tip) || !index.isValid() || index.row() < 0 ||
        index.row() >= rows_) {
        return {};
    }
    const auto row = static_cast<std::size_t>(index.row());
    switch (index.column()) {
        case kNumberColumn:
            return browser::QStringFromGbk(numbers_.At(row));
        case kRegionColumn:
            // The list's numbers are digits and "-": their GBK is their UTF-8.
            return QString::fromStdString(facts_.Of(numbers_.At(row)).region);
        case kKeywordColumn:
            return browser::QStringFromGbk(sources_.KeywordOf(row));
        default:
            return {};
    }
}

QVariant NumberListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role == Qt::DisplayRole && orientation == Qt::Horizontal) {
        switch (section) {
            case kNumberColumn:
                return QString::fromUtf8(kNumberColumnCaption);
            case kRegionColumn:
                return QString::fromUtf8(kRegionColumnCaption);
            case kKeywordColumn:
                return QString::fromUtf8(kKeywordColumnCaption);
            default:
                break;
        }
    }
    // Other roles and the vertical header get Qt's defaults, such as row numbers counted from 1.
    return QAbstractTableModel::headerData(section, orientation, role);
}

void NumberListModel::LabelRows(std::size_t first, std::size_t end, std::string_view keyword,
                                const record::ListedOrigin& origin) {
    sources_.Label(first, end, keyword, origin);
    // Rows a view already shows get their keyword now.
    const std::size_t shown = static_cast<std::size_t>(rows_);
    // Labels 8 to 12 with 10 rows shown repaint rows 8 and 9. An empty range stops here, before
    // the subtraction of 1 could wrap at zero.
    if (first < shown && first < end) {
        emit dataChanged(index(static_cast<int>(first), kKeywordColumn),
                         index(static_cast<int>(std::min(end, shown) - 1), kKeywordColumn),
                         {Qt::DisplayRole});
    }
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
    // With rows_ at 5, index 5 inserts row 5 and makes rows_ 6; a higher index would bring in the
    // rows between as well. Qt wants the count changed between the begin and end calls.
    beginInsertRows(QModelIndex(), rows_, last);
    rows_ = last + 1;
    endInsertRows();
}

void NumberListModel::NumbersCleared() {
    beginResetModel();
    rows_ = 0;
    // Labels go by row number, so old ones would otherwise stick to the new numbers that start
    // again at row 0.
    sources_.Clear();
    endResetModel();
}

}  // namespace velmofax::app

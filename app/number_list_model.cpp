#include "app/number_list_model.h"

#include <algorithm>
#include <climits>

#include <QPalette>

#include "browser/qt_gbk.h"
#include "record/contact_key.h"

namespace velmofax::app {
namespace {

constexpr char kNumberColumnCaption[] = "传真号码";
constexpr char kRegionColumnCaption[] = "地区";
constexpr char kKeywordColumnCaption[] = "关键字";
constexpr char kKindColumnCaption[] = "类型";
constexpr char kCompanyColumnCaption[] = "公司";
// The tool tip of a number found before: the first run, the first and last time, how often.
constexpr char kSeenBeforeTip[] = "以前找到过：第 %1 次搜索首次找到（%2），最近一次 %3，共 %4 次";

// The entry of `row` in a list sorted by row, or null.
template <class Value>
const Value* NotedFor(const std::vector<std::pair<std::size_t, Value>>& noted, std::size_t row) {
    const auto found = std::lower_bound(
        noted.begin(), noted.end(), row,
        [](const std::pair<std::size_t, Value>& entry, std::size_t r) { return entry.first < r; });
    return found != noted.end() && found->first == row ? &found->second : nullptr;
}

template <class Value>
void Note(std::vector<std::pair<std::size_t, Value>>& noted, std::size_t row, Value value) {
    if (!noted.empty() && noted.back().first >= row) {
        // Rows are noted in order; one noted again (or out of order) is put in its place.
        const auto found = std::lower_bound(noted.begin(), noted.end(), row,
                                            [](const std::pair<std::size_t, Value>& entry,
                                               std::size_t r) { return entry.first < r; });
        if (found != noted.end() && found->first == row) {
            found->second = std::move(value);
        } else {
            noted.emplace(found, row, std::move(value));
        }
        return;
    }
    noted.emplace_back(row, std::move(value));
}

QString SeenBeforeTip(const record::ContactSeen& seen) {
    return QString::fromUtf8(kSeenBeforeTip)
        .arg(seen.first_run)
        .arg(QString::fromStdString(seen.first_seen), QString::fromStdString(seen.last_seen))
        .arg(seen.times);
}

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
    if (!index.isValid() || index.row() < 0 || index.row() >= rows_) {
        return {};
    }
    const auto row = static_cast<std::size_t>(index.row());
    const record::ContactSeen* seen = NotedFor(seen_, row);
    if (role == Qt::ForegroundRole) {
        // Found in an earlier run: muted, as a disabled item's text.
        return seen != nullptr ? QVariant(QPalette().brush(QPalette::Disabled, QPalette::Text))
                               : QVariant();
    }
    if (role == Qt::ToolTipRole && index.column() == kNumberColumn) {
        return seen != nullptr ? QVariant(SeenBeforeTip(*seen)) : QVariant();
    }
    // The other columns are cut short when narrow: the tool tip tells them whole.
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole) {
        return {};
    }
    const auto kind = static_cast<harvest::ContactKind>(numbers_.KindAt(row));
    switch (index.column()) {
        case kNumberColumn:
            return browser::QStringFromGbk(numbers_.At(row));
        case kRegionColumn:
            // An address has no region. The list's numbers are digits and "-": their GBK is
            // their UTF-8.
            if (kind == harvest::ContactKind::kEmail) {
                return QString();
            }
            return QString::fromStdString(facts_.Of(numbers_.At(row)).region);
        case kKeywordColumn:
            return browser::QStringFromGbk(sources_.KeywordOf(row));
        case kKindColumn:
            return QString::fromUtf8(record::ContactKindText(kind));
        case kCompanyColumn: {
            const std::string* company = NotedFor(companies_, row);
            return company != nullptr ? browser::QStringFromGbk(*company) : QString();
        }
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
            case kKindColumn:
                return QString::fromUtf8(kKindColumnCaption);
            case kCompanyColumn:
                return QString::fromUtf8(kCompanyColumnCaption);
            default:
                break;
        }
    }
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

void NumberListModel::NoteRow(std::size_t row, std::string_view company,
                              const std::optional<record::ContactSeen>& seen) {
    if (!company.empty()) {
        Note(companies_, row, std::string(company));
    }
    if (seen) {
        Note(seen_, row, *seen);
    }
    if ((!company.empty() || seen) && row < static_cast<std::size_t>(rows_)) {
        const int at = static_cast<int>(row);
        emit dataChanged(index(at, 0), index(at, kColumnCount - 1));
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
    sources_.Clear();
    companies_.clear();
    seen_.clear();
    endResetModel();
}

}  // namespace velmofax::app

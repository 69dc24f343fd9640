#pragma once

#include <QAbstractTableModel>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "harvest/number_list.h"
#include "record/harvest_store.h"
#include "record/listed_number_sources.h"
#include "record/phone_facts.h"

namespace velmofax::app {

// The number list as a table: 传真号码, then 地区 and 关键字, 类型 (the contact kind) and 公司. A
// number an earlier run found already is muted, its tool tip telling when. A view on the run's
// NumberList,
// never a copy of it, so a million numbers cost the list's memory once and an append costs the
// same at any length. Where each number came from is kept per page (the list's sources), and a
// region is worked out only for the rows a view asks to show.
class NumberListModel final : public QAbstractTableModel, public harvest::NumberList::Observer {
    Q_OBJECT
public:
    enum Column {
        kNumberColumn = 0,
        kRegionColumn = 1,
        kKeywordColumn = 2,
        kKindColumn = 3,
        kCompanyColumn = 4,
        kColumnCount = 5
    };

    // Observes `numbers` from now on; the list must outlive the model.
    explicit NumberListModel(harvest::NumberList& numbers, QObject* parent = nullptr);
    ~NumberListModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // Rows [first, end) of the list came from a page searched for `keyword` (GBK) in `origin`.
    void LabelRows(std::size_t first, std::size_t end, std::string_view keyword,
                   const record::ListedOrigin& origin);
    const record::ListedNumberSources& Sources() const { return sources_; }
    // What the page told of the list's row `row` beyond its number: the company its line names
    // (GBK, may be empty) and when the record saw its contact in an earlier run (none: new).
    void NoteRow(std::size_t row, std::string_view company,
                 const std::optional<record::ContactSeen>& seen);

    // NumberList::Observer
    void NumberAppended(std::size_t index) override;
    void NumbersCleared() override;

private:
    harvest::NumberList& numbers_;
    // The rows the views know of; the list is one ahead while an append is announced.
    int rows_ = 0;
    record::ListedNumberSources sources_;
    // Only the rows that have one, in row order (rows are noted as they are appended), so that a
    // million rows without cost nothing.
    std::vector<std::pair<std::size_t, std::string>> companies_;
    std::vector<std::pair<std::size_t, record::ContactSeen>> seen_;
    // Asked as rows are painted; it keeps the facts of the numbers it saw last.
    mutable record::PhoneFactFinder facts_;
};

}  // namespace velmofax::app

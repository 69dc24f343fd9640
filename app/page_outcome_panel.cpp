#include "app/page_outcome_panel.h"

#include <QGridLayout>
#include <QLabel>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace velmofax::app {
namespace {

constexpr std::array<const char*, harvest::kPageOutcomeCount> kHints = {
    "本次搜索中找到号码的结果页",
    "本次搜索中没有号码的结果页",
    "搜索引擎要求人机验证的页面",
    "载入失败或 HTTP 状态码为 400 以上的页面",
    "未能载入完成的页面（超时、渲染进程终止等）",
    "没有结果条目、号码和下一页的页面：搜索引擎的网页可能已改版",
};
constexpr std::array<const char*, PageOutcomePanel::kPaceRowCount> kPaceCaptions = {
    "每分钟页数",
    "新号码",
    "间隔",
    "剩余时间",
};
constexpr std::array<const char*, PageOutcomePanel::kPaceRowCount> kPaceHints = {
    "本次搜索平均每分钟载入的页面数",
    "本次搜索中新加入号码列表的号码（去重时不含重复号码）",
    "当前请求间隔：搜索引擎要求验证或繁忙时加倍，连续 20 个正常页面后减半，"
    "不低于设定的搜索间隔，也不低于上次被拦时间隔的 1.5 倍",
    "按目前的速度，搜索剩下的关键字还需要的时间",
};
constexpr char kSeconds[] = "秒";
constexpr char kMinutes[] = "分";
constexpr char kHours[] = "时";
constexpr char kUnknown[] = "—";
constexpr char kTitle[] = "页面统计";
constexpr char kPaceTitle[] = "速度";
constexpr char kBlankCaption[] = "跳过空行";
constexpr char kBlankHint[] = "本次搜索中跳过的空白关键字行（不搜索）";

// "8秒", "2.5秒".
QString SecondsText(std::int64_t milliseconds) {
    return QString::fromStdString(harvest::DecimalSeconds(milliseconds)) +
           QString::fromUtf8(kSeconds);
}

}  // namespace

PageOutcomePanel::PageOutcomePanel(QWidget* parent) : QFrame(parent) {
    setFrameStyle(QFrame::StyledPanel | QFrame::Plain);
    setFixedWidth(kWidth);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // Two pages in the box's room: the page counts, and the pace the run goes at.
    tabs_ = new QTabWidget(this);
    tabs_->setDocumentMode(true);
    tabs_->tabBar()->setExpanding(false);
    tabs_->tabBar()->setDrawBase(false);
    tabs_->tabBar()->setUsesScrollButtons(false);
    tabs_->setFocusPolicy(Qt::NoFocus);
    tabs_->tabBar()->setFocusPolicy(Qt::NoFocus);
    QFont small = tabs_->tabBar()->font();
    small.setPixelSize(std::max(9, small.pixelSize() > 0 ? small.pixelSize() - 2 : 10));
    tabs_->tabBar()->setFont(small);
    tabs_->tabBar()->setStyleSheet(QStringLiteral("QTabBar::tab { padding: 1px 6px; }"));
    outer->addWidget(tabs_);
    const auto grid_page = [this](const char* title) {
        auto* page = new QWidget(tabs_);
        auto* grid = new QGridLayout(page);
        grid->setContentsMargins(6, 2, 6, 2);
        grid->setHorizontalSpacing(4);
        grid->setVerticalSpacing(0);
        tabs_->addTab(page, QString::fromUtf8(title));
        return grid;
    };

    QGridLayout* layout = grid_page(kTitle);
    for (std::size_t i = 0; i < harvest::kPageOutcomeCount; ++i) {
        const std::string_view caption =
            harvest::PageOutcomeCaption(static_cast<harvest::PageOutcome>(i));
        captions_[i] = new QLabel(
            QString::fromUtf8(caption.data(), static_cast<qsizetype>(caption.size())), this);
        counts_[i] = new QLabel(QStringLiteral("0"), this);
        counts_[i]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        captions_[i]->setToolTip(QString::fromUtf8(kHints[i]));
        counts_[i]->setToolTip(QString::fromUtf8(kHints[i]));
        const int row = static_cast<int>(i);
        layout->addWidget(captions_[i], row, 0);
        layout->addWidget(counts_[i], row, 1);
    }
    const auto unrecognised = static_cast<std::size_t>(harvest::PageOutcome::kUnrecognised);
    captions_[unrecognised]->hide();
    counts_[unrecognised]->hide();
    blank_caption_ = new QLabel(QString::fromUtf8(kBlankCaption), this);
    blank_count_ = new QLabel(this);
    blank_count_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    blank_caption_->setToolTip(QString::fromUtf8(kBlankHint));
    blank_count_->setToolTip(QString::fromUtf8(kBlankHint));
    const int blank_row = static_cast<int>(harvest::kPageOutcomeCount);
    layout->addWidget(blank_caption_, blank_row, 0);
    layout->addWidget(blank_count_, blank_row, 1);
    blank_caption_->hide();
    blank_count_->hide();
    layout->setRowStretch(blank_row + 1, 1);

    QGridLayout* pace = grid_page(kPaceTitle);
    for (std::size_t i = 0; i < kPaceRowCount; ++i) {
        auto* caption = new QLabel(QString::fromUtf8(kPaceCaptions[i]), this);
        pace_[i] = new QLabel(QString::fromUtf8(kUnknown), this);
        pace_[i]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        caption->setToolTip(QString::fromUtf8(kPaceHints[i]));
        pace_[i]->setToolTip(QString::fromUtf8(kPaceHints[i]));
        pace->addWidget(caption, static_cast<int>(i), 0);
        pace->addWidget(pace_[i], static_cast<int>(i), 1);
    }
    pace->setRowStretch(static_cast<int>(kPaceRowCount), 1);
}

void PageOutcomePanel::ShowCounts(const harvest::PageOutcomeCounts& counts) {
    for (std::size_t i = 0; i < harvest::kPageOutcomeCount; ++i) {
        counts_[i]->setText(QString::number(counts.pages[i]));
    }
    // Only engines whose profile counts result entries have unrecognised pages, and seldom: the
    // row takes no room until there is one.
    const auto unrecognised = static_cast<std::size_t>(harvest::PageOutcome::kUnrecognised);
    captions_[unrecognised]->setVisible(counts.pages[unrecognised] > 0);
    counts_[unrecognised]->setVisible(counts.pages[unrecognised] > 0);
}

void PageOutcomePanel::ShowBlankLines(std::int32_t count) {
    // Most lists have no blank line; the row takes no room from the page counts then.
    blank_count_->setText(count > 0 ? QString::number(count) : QString());
    // Zero or less hides both labels, in step with the text emptied above.
    blank_caption_->setVisible(count > 0);
    blank_count_->setVisible(count > 0);
}

QString PageOutcomePanel::BlankLinesText() const {
    return blank_count_->text();
}

void PageOutcomePanel::ShowPace(const harvest::EngineFigures& figures) {
    const auto set = [this](PaceRow row, const QString& text) {
        pace_.at(static_cast<std::size_t>(row))->setText(text);
    };
    set(PaceRow::kPagesPerMinute, QString::number(figures.pages_per_minute, 'f', 1));
    set(PaceRow::kNewNumbers, QString::number(figures.new_numbers));
    set(PaceRow::kInterval, SecondsText(figures.interval_ms));
    QString left = QString::fromUtf8(kUnknown);
    if (figures.seconds_left) {
        const std::int64_t seconds = *figures.seconds_left;
        // Short enough for the box: "45秒", "3分20秒", "2时5分".
        if (seconds >= 3600) {
            left = QString::number(seconds / 3600) + QString::fromUtf8(kHours) +
                   QString::number(seconds % 3600 / 60) + QString::fromUtf8(kMinutes);
        } else if (seconds >= 60) {
            left = QString::number(seconds / 60) + QString::fromUtf8(kMinutes) +
                   QString::number(seconds % 60) + QString::fromUtf8(kSeconds);
        } else {
            left = QString::number(seconds) + QString::fromUtf8(kSeconds);
        }
    }
    set(PaceRow::kTimeLeft, left);
}

void PageOutcomePanel::ShowPacePage(bool in_front) {
    tabs_->setCurrentIndex(in_front ? 1 : 0);
}

QString PageOutcomePanel::PaceText(PaceRow row) const {
    return pace_.at(static_cast<std::size_t>(row))->text();
}

void PageOutcomePanel::ShowInterval(std::int64_t milliseconds) {
    pace_.at(static_cast<std::size_t>(PaceRow::kInterval))->setText(SecondsText(milliseconds));
}

QString PageOutcomePanel::IntervalText() const {
    return PaceText(PaceRow::kInterval);
}

QString PageOutcomePanel::CountText(harvest::PageOutcome outcome) const {
    // An outcome beyond the array makes at() throw std::out_of_range instead of reading past its
    // end.
    return counts_.at(static_cast<std::size_t>(outcome))->text();
}

QString PageOutcomePanel::Caption(harvest::PageOutcome outcome) const {
    return captions_.at(static_cast<std::size_t>(outcome))->text();
}

}  // namespace velmofax::app

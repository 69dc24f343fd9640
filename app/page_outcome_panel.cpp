#include "app/page_outcome_panel.h"

#include <QGridLayout>
#include <QLabel>

namespace velmofax::app {
namespace {

// In the order of the outcomes' values.
constexpr std::array<const char*, harvest::kPageOutcomeCount> kCaptions = {
    "有号码页", "无号码页", "验证页", "出错页", "未完成页", "页面未识别",
};
constexpr std::array<const char*, harvest::kPageOutcomeCount> kHints = {
    "本次搜索中找到号码的结果页",
    "本次搜索中没有号码的结果页",
    "搜索引擎要求人机验证的页面",
    "载入失败或 HTTP 状态码为 400 以上的页面",
    "未能载入完成的页面（超时、渲染进程终止等）",
    "没有结果条目、号码和下一页的页面：搜索引擎的网页可能已改版",
};
constexpr char kTitle[] = "页面统计";
constexpr char kBlankCaption[] = "跳过空行";
constexpr char kBlankHint[] = "本次搜索中跳过的空白关键字行（不搜索）";
constexpr char kIntervalUnit[] = " 秒";
constexpr char kIntervalHint[] =
    "当前请求间隔：搜索引擎要求验证或繁忙时加倍，连续 20 个正常页面后减半，"
    "不低于设定的搜索间隔";

}  // namespace

PageOutcomePanel::PageOutcomePanel(QWidget* parent) : QFrame(parent) {
    setFrameStyle(QFrame::StyledPanel | QFrame::Plain);
    setFixedWidth(kWidth);
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(6, 2, 6, 2);
    layout->setHorizontalSpacing(4);
    layout->setVerticalSpacing(0);
    auto* title = new QLabel(QString::fromUtf8(kTitle), this);
    layout->addWidget(title, 0, 0);
    // The interval stands in the title row: the rows below keep their room.
    interval_ = new QLabel(this);
    interval_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    interval_->setToolTip(QString::fromUtf8(kIntervalHint));
    layout->addWidget(interval_, 0, 1);
    for (std::size_t i = 0; i < harvest::kPageOutcomeCount; ++i) {
        captions_[i] = new QLabel(QString::fromUtf8(kCaptions[i]), this);
        counts_[i] = new QLabel(QStringLiteral("0"), this);
        counts_[i]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        captions_[i]->setToolTip(QString::fromUtf8(kHints[i]));
        counts_[i]->setToolTip(QString::fromUtf8(kHints[i]));
        const int row = static_cast<int>(i) + 1;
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
    const int blank_row = static_cast<int>(harvest::kPageOutcomeCount) + 1;
    layout->addWidget(blank_caption_, blank_row, 0);
    layout->addWidget(blank_count_, blank_row, 1);
    blank_caption_->hide();
    blank_count_->hide();
    layout->setRowStretch(blank_row + 1, 1);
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
    blank_caption_->setVisible(count > 0);
    blank_count_->setVisible(count > 0);
}

QString PageOutcomePanel::BlankLinesText() const {
    return blank_count_->text();
}

void PageOutcomePanel::ShowInterval(std::int64_t milliseconds) {
    const std::int64_t tenths = (milliseconds + 50) / 100;
    QString seconds = QString::number(tenths / 10);
    if (tenths % 10 != 0) {
        seconds += QLatin1Char('.') + QString::number(tenths % 10);
    }
    interval_->setText(seconds + QString::fromUtf8(kIntervalUnit));
}

QString PageOutcomePanel::IntervalText() const {
    return interval_->text();
}

QString PageOutcomePanel::CountText(harvest::PageOutcome outcome) const {
    return counts_.at(static_cast<std::size_t>(outcome))->text();
}

QString PageOutcomePanel::Caption(harvest::PageOutcome outcome) const {
    return captions_.at(static_cast<std::size_t>(outcome))->text();
}

}  // namespace velmofax::app

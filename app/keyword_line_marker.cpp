#include "app/keyword_line_marker.h"

#include <QList>
#include <QPalette>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <algorithm>

namespace velmofax::app {

KeywordLineMarker::KeywordLineMarker(QPlainTextEdit& memo) : memo_(memo) {}

void KeywordLineMarker::Show(int line) {
    line_ = line;
    const QTextBlock block = line >= 0 ? memo_.document()->findBlockByNumber(line) : QTextBlock();
    if (!block.isValid()) {
        memo_.setExtraSelections({});
        return;
    }
    QTextEdit::ExtraSelection mark;
    mark.cursor = QTextCursor(block);
    mark.format.setProperty(QTextFormat::FullWidthSelection, true);
    mark.format.setBackground(memo_.palette().color(QPalette::Active, QPalette::Highlight));
    mark.format.setForeground(memo_.palette().color(QPalette::Active, QPalette::HighlightedText));
    memo_.setExtraSelections({mark});
    BringIntoView(line);
}

void KeywordLineMarker::Reapply() {
    Show(line_);
}

int KeywordLineMarker::MarkedLine() const {
    const QList<QTextEdit::ExtraSelection> marks = memo_.extraSelections();
    return marks.isEmpty() ? -1 : marks.front().cursor.blockNumber();
}

void KeywordLineMarker::BringIntoView(int line) {
    // The list does not wrap, so the scroll bar counts lines: its value is the first line shown
    // and its page step the number of lines that fit.
    QScrollBar* bar = memo_.verticalScrollBar();
    const int first = bar->value();
    const int shown = std::max(1, bar->pageStep());
    int target = first;
    if (line < first) {
        target = line;
    } else if (line >= first + shown) {
        target = line - shown + 1;
    }
    if (target == first) {
        return;
    }
    if (memo_.hasFocus()) {
        // The user is typing in the list: the mark may go out of sight, their cursor may not.
        const int cursor_line = memo_.textCursor().blockNumber();
        const bool in_sight = cursor_line >= first && cursor_line < first + shown;
        const bool stays = cursor_line >= target && cursor_line < target + shown;
        if (in_sight && !stays) {
            return;
        }
    }
    bar->setValue(target);
}

}  // namespace velmofax::app

#pragma once

class QPlainTextEdit;

namespace velmofax::app {

// Marks the keyword line a run searches in the keyword list: the whole line in the selection's
// colours, scrolled into view. The mark is drawn beside the text, not with the text cursor, so the
// user goes on editing the list undisturbed while the run goes on; lines added or removed above it
// carry the mark along with its text.
class KeywordLineMarker {
public:
    explicit KeywordLineMarker(QPlainTextEdit& memo);

    // Marks `line` (from 0) and brings it into view, unless the user is working in the list and
    // that would scroll their cursor out of sight. -1, or a line the list does not have, takes
    // the mark away.
    void Show(int line);
    // Puts the mark back on the line last shown, after the list's whole text was replaced.
    void Reapply();
    // The marked line as the list stands now, or -1.
    int MarkedLine() const;

private:
    void BringIntoView(int line);

    QPlainTextEdit& memo_;
    int line_ = -1;
};

}  // namespace velmofax::app

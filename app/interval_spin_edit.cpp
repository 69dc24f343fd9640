#include "app/interval_spin_edit.h"

#include "files/interval_range.h"

namespace velmofax::app {

IntervalSpinEdit::IntervalSpinEdit(QWidget* parent) : QSpinBox(parent) {
    setRange(files::kMinIntervalSeconds, files::kMaxIntervalSeconds);
    setValue(files::kDefaultIntervalSeconds);
    setSingleStep(1);
    // Out-of-range text is brought into the range, not thrown away.
    setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
}

int IntervalSpinEdit::SecondsFromText(const QString& text) {
    // Like the conversion it stands for, a number too large for an int is not a number.
    bool ok = false;
    const int seconds = text.trimmed().toInt(&ok);
    if (!ok) {
        return files::kMinIntervalSeconds;
    }
    return files::ClampInterval(seconds);
}

QValidator::State IntervalSpinEdit::validate(QString&, int&) const {
    // Any text may be typed; what it counts as is decided when it is read.
    return QValidator::Acceptable;
}

int IntervalSpinEdit::valueFromText(const QString& text) const {
    return SecondsFromText(text);
}

void IntervalSpinEdit::fixup(QString& input) const {
    input = QString::number(SecondsFromText(input));
}

}  // namespace velmofax::app

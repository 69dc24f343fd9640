#pragma once

#include <QSpinBox>

namespace velmofax::app {

// The interval field: a whole number of seconds from 1 to 1000 with up and down arrows. Unlike
// a plain QSpinBox it lets the user type any text: a number outside the range counts as the
// nearer bound and is shown so once the field loses the focus, and a text that is not a number
// counts as 1.
class IntervalSpinEdit final : public QSpinBox {
    Q_OBJECT
public:
    explicit IntervalSpinEdit(QWidget* parent = nullptr);

    // What a text in the field counts as.
    static int SecondsFromText(const QString& text);

protected:
    QValidator::State validate(QString& input, int& pos) const override;
    int valueFromText(const QString& text) const override;
    void fixup(QString& input) const override;
};

}  // namespace velmofax::app

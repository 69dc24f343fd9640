#pragma once

#include <QToolButton>

#include "harvest/contact_extractor.h"

class QAction;

namespace velmofax::app {

// "识别": which contacts a run looks for, a small button beside 去重 whose menu checks the kinds
// (传真, 电话, 手机, 400/800, 电子邮件). Fax numbers only until the user chooses more; at least
// one kind stays checked. The run reads the choice at every page.
class ContactKindsChooser final : public QToolButton {
    Q_OBJECT
public:
    explicit ContactKindsChooser(QWidget* parent = nullptr);

    harvest::ContactKinds Kinds() const { return kinds_; }
    void SetKinds(harvest::ContactKinds kinds);
    // The menu's entry of a kind.
    QAction* ActionOf(harvest::ContactKind kind) const;

signals:
    void KindsChanged(harvest::ContactKinds kinds);

private:
    void Toggled(harvest::ContactKind kind, bool checked);
    void ShowKinds();

    harvest::ContactKinds kinds_ = harvest::ContactKinds::FaxOnly();
    QAction* actions_[std::size(harvest::kEveryContactKind)] = {};
};

}  // namespace velmofax::app

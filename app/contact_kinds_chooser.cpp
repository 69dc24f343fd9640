#include "app/contact_kinds_chooser.h"

#include <QAction>
#include <QMenu>
#include <QSignalBlocker>

#include "record/contact_key.h"

namespace velmofax::app {
namespace {

constexpr char kCaption[] = "识别";
constexpr char kToolTip[] = "识别的联系方式：";
constexpr char kSeparator[] = "、";

}  // namespace

ContactKindsChooser::ContactKindsChooser(QWidget* parent) : QToolButton(parent) {
    setText(QString::fromUtf8(kCaption));
    setPopupMode(QToolButton::InstantPopup);
    setToolButtonStyle(Qt::ToolButtonTextOnly);
    auto* menu = new QMenu(this);
    for (std::size_t i = 0; i < std::size(harvest::kEveryContactKind); ++i) {
        const harvest::ContactKind kind = harvest::kEveryContactKind[i];
        QAction* action = menu->addAction(QString::fromUtf8(record::ContactKindText(kind)));
        action->setCheckable(true);
        connect(action, &QAction::toggled, this,
                [this, kind](bool checked) { Toggled(kind, checked); });
        actions_[i] = action;
    }
    setMenu(menu);
    ShowKinds();
}

QAction* ContactKindsChooser::ActionOf(harvest::ContactKind kind) const {
    return actions_[static_cast<std::size_t>(kind)];
}

void ContactKindsChooser::SetKinds(harvest::ContactKinds kinds) {
    if (kinds.Empty()) {
        kinds = harvest::ContactKinds::FaxOnly();
    }
    const bool changed = kinds != kinds_;
    kinds_ = kinds;
    ShowKinds();
    if (changed) {
        emit KindsChanged(kinds_);
    }
}

void ContactKindsChooser::Toggled(harvest::ContactKind kind, bool checked) {
    harvest::ContactKinds kinds = kinds_;
    if (checked) {
        kinds.Add(kind);
    } else {
        kinds.Remove(kind);
    }
    // A run that looks for nothing finds nothing: the last kind stays checked.
    if (kinds.Empty()) {
        ShowKinds();
        return;
    }
    SetKinds(kinds);
}

void ContactKindsChooser::ShowKinds() {
    QString chosen;
    for (const harvest::ContactKind kind : harvest::kEveryContactKind) {
        QAction* action = ActionOf(kind);
        const QSignalBlocker quiet(action);
        action->setChecked(kinds_.Has(kind));
        if (kinds_.Has(kind)) {
            if (!chosen.isEmpty()) {
                chosen += QString::fromUtf8(kSeparator);
            }
            chosen += action->text();
        }
    }
    setToolTip(QString::fromUtf8(kToolTip) + chosen);
}

}  // namespace velmofax::app

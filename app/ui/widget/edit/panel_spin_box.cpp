#include "ui/widget/edit/panel_spin_box.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QSignalBlocker>

#include <algorithm>
#include <utility>

#include "ui/widget/parts/control_colors.h"
#include "ui/widget/parts/custom_spin_box.h"

namespace cutloom {

PanelSpinBox::PanelSpinBox(Options options, QWidget* parent)
    : QWidget(parent), options_(std::move(options)), committed_(options_.value) {
    setFixedSize(60, 24);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(1, 1, 1, 1);
    row->setSpacing(0);
    makeBox(committed_);
}

PanelSpinBox::~PanelSpinBox() {
    // A field that still has the focus loses it while the children go, after this box's members are gone:
    // its edit end must not reach this box any more (the owner ended the edit before, with commitPending).
    if (box_) disconnect(box_, nullptr, this, nullptr);
}

void PanelSpinBox::makeBox(int value) {
    CustomSpinBox::Options options;
    options.minimum = options_.minimum;
    options.maximum = options_.maximum;
    options.value = std::clamp(value, options_.minimum, options_.maximum);
    auto* box = new CustomSpinBox(options, this);
    connect(box, &CustomSpinBox::valueChanged, this, [this](int live) {
        editing_ = true;
        if (options_.onLive) options_.onLive(live);
    });
    // The box also reports Enter; only a focus loss (the field no longer has the focus) ends the edit.
    connect(box, &CustomSpinBox::editFinished, this, [this, box](int final) {
        if (!box->field()->hasFocus()) finish(final);
    });
    if (box_ != nullptr) {
        delete layout()->replaceWidget(box_, box);  // the old box's layout item is ours to delete
        delete box_;
        box->show();  // made after the panel was shown
    } else {
        layout()->addWidget(box);
    }
    box_ = box;
    setFocusProxy(box_);
}

void PanelSpinBox::showCommitted(int value) {
    if (editing_) return;
    committed_ = value;
    if (box_->grid().minimum() != options_.minimum && !box_->field()->hasFocus()) {
        makeBox(value);  // a bound that changed while the box was edited
        return;
    }
    const QSignalBlocker blocker(box_);
    if (box_->value() != value || box_->field()->text() != QString::number(value)) box_->setValue(value);
}

void PanelSpinBox::setMinimum(int minimum) {
    if (minimum == options_.minimum) return;
    options_.minimum = minimum;
    if (editing_ || box_->field()->hasFocus()) return;  // the commit keeps the bound; a later refresh remakes
    makeBox(committed_);
}

void PanelSpinBox::commitPending() {
    if (!editing_ && !box_->field()->hasFocus()) return;
    finish(box_->grid().snap(box_->value()));
}

void PanelSpinBox::finish(int value) {
    editing_ = false;
    value = std::clamp(value, options_.minimum, options_.maximum);
    if (value == committed_) return;
    const int before = std::exchange(committed_, value);
    if (options_.onCommit) options_.onCommit(before, value);
}

void PanelSpinBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    painter.setPen(QColor::fromRgba(control_colors::kGrey));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

}  // namespace cutloom

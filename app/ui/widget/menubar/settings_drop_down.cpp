/*
 * The cover is a child of the button's window and as large as it, so presses meant for the widgets
 * beneath land here instead. Painting, hit testing and hover work out their boxes anew from the
 * button's current place, through listRect() and entryRect(), so no stored position can go stale.
 * Presses and Esc both end in dismiss(), which acts once: focus back first, then hiding and
 * deferred deletion, and the owner's onClosed last.
 */
#include "ui/widget/menubar/settings_drop_down.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <utility>

#include "ui/widget/parts/control_colors.h"
#include "ui/widget/parts/control_painting.h"

namespace cutloom {
namespace {

constexpr int kTextInset = 12;
const QColor kOutline(0xd0, 0xd0, 0xd0);
const QColor kBorder(0xb0, 0xb0, 0xb0);
const QColor kRowGround(0xf5, 0xf5, 0xf5);
const QColor kRowInk(0x55, 0x55, 0x55);

}  // namespace

SettingsDropDown::SettingsDropDown(QWidget* button, Options options)
    : QWidget(button->window()),
      button_(button),
      focusBefore_(button->window()->focusWidget()),
      options_(std::move(options)) {
    setObjectName(QStringLiteral("settingsDropDown"));
    // Qt erases nothing before paintEvent(), so the window stays visible wherever the cover draws
    // nothing.
    setAttribute(Qt::WA_NoSystemBackground);
    // Without tracking, moves would arrive only while a mouse button is held and the hovered row
    // would not follow the pointer.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setFont(controlFont(12));
    setGeometry(parentWidget()->rect());
    // No layout manages the cover, so it learns of the window's new size only through this filter.
    parentWidget()->installEventFilter(this);
    raise();
    show();
    // The initialiser list has already stored the earlier focus widget in focusBefore_; reading it
    // after this call would find the cover itself.
    setFocus(Qt::PopupFocusReason);
}

SettingsDropDown::~SettingsDropDown() = default;

QRect SettingsDropDown::buttonOutline() const {
    if (!button_) return {};
    const QPoint at = button_->mapTo(parentWidget(), QPoint(0, 0));
    return QRect(at, QSize(button_->width(), button_->height() - 2));
}

QRect SettingsDropDown::listRect() const {
    if (!button_) return {};
    const QPoint at = button_->mapTo(parentWidget(), QPoint(0, button_->height() + 1));
    // The extra 2 px are the border's top and bottom lines: five entries give 5 * 24 + 2 = 122 px.
    return QRect(at, QSize(options_.width, static_cast<int>(options_.entries.size()) * kEntryHeight + 2));
}

QRect SettingsDropDown::entryRect(int index) const {
    const QRect list = listRect();
    // Rows lie inside the 1 px border. In a list 200 px wide they are 198 px wide, and row 2
    // starts 1 + 2 * 24 = 49 px below the list's top.
    return QRect(list.left() + 1, list.top() + 1 + index * kEntryHeight, list.width() - 2, kEntryHeight);
}

// The border belongs to no row, so a point on it gives -1, the same value hoverIndex_ uses for no
// hovered row.
int SettingsDropDown::entryAt(QPoint point) const {
    for (int index = 0; index < options_.entries.size(); ++index)
        if (entryRect(index).contains(point)) return index;
    return -1;
}

void SettingsDropDown::dismiss() {
    // onChoose may already have closed the drop-down before mousePressEvent() gets here; a second
    // pass must not run onClosed again.
    if (closed_) return;
    closed_ = true;
    giveFocusBack();
    hide();
    // Deletion waits for the event loop because this often runs inside the cover's own mouse or
    // key handler, which still uses the object.
    deleteLater();
    // A copy: the owner may forget this drop-down inside.
    const auto onClosed = options_.onClosed;
    if (onClosed) onClosed();
}

// Hidden with the focus, the drop-down would pass it on to the next widget of the window's Tab chain, which
// then keeps it across a dialog opened from an entry.
void SettingsDropDown::giveFocusBack() {
    if (window()->focusWidget() != this) return;  // also while a dialog opened from an entry is active
    QWidget* back = focusBefore_;
    // The earlier widget may have been deleted (the QPointer is then null), hidden or moved to
    // another window since the opening; the window takes the focus in those cases.
    if (back == nullptr || !back->isVisible() || back->window() != window()) back = window();
    back->setFocus(Qt::PopupFocusReason);
}

void SettingsDropDown::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(kOutline);
    // A 1 px pen draws the right and bottom lines one pixel outside the rectangle it is given, so
    // the box shrinks by one to keep them inside.
    painter.drawRect(buttonOutline().adjusted(0, 0, -1, -1));
    const QRect list = listRect();
    painter.fillRect(list, Qt::white);
    painter.setPen(kBorder);
    painter.drawRect(list.adjusted(0, 0, -1, -1));
    const QFontMetrics metrics(font());
    for (int index = 0; index < options_.entries.size(); ++index) {
        const QRect row = entryRect(index);
        const bool hovered = index == hoverIndex_;
        painter.fillRect(row, hovered ? QColor::fromRgba(control_colors::kBlue) : kRowGround);
        painter.setPen(hovered ? QColor(Qt::white) : kRowInk);
        const QRect text = row.adjusted(kTextInset, 0, -4, 0);
        painter.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                         metrics.elidedText(options_.entries[index], Qt::ElideRight, text.width()));
    }
}

void SettingsDropDown::mouseMoveEvent(QMouseEvent* event) {
    const int index = entryAt(event->position().toPoint());
    if (index == hoverIndex_) return;
    hoverIndex_ = index;
    update();
}

void SettingsDropDown::leaveEvent(QEvent*) {
    if (hoverIndex_ == -1) return;
    hoverIndex_ = -1;
    update();
}

void SettingsDropDown::mousePressEvent(QMouseEvent* event) {
    event->accept();
    const int index = entryAt(event->position().toPoint());
    if (index >= 0 && options_.onChoose) {
        const auto onChoose = options_.onChoose;
        // The owner's function runs while the cover is still open and must not delete it directly,
        // since dismiss() is called on it next.
        onChoose(index);
    }
    dismiss();
}

void SettingsDropDown::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        dismiss();
        // Returning here leaves the event accepted, so Esc does not travel on to the parent
        // widgets.
        return;
    }
    QWidget::keyPressEvent(event);
}

bool SettingsDropDown::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

}  // namespace cutloom

#include "list_chooser.h"

#include <algorithm>
#include <limits>

namespace cutloom {

ListChooser::ListChooser(QWidget* parent) : QWidget(parent) {}

ListChooser::~ListChooser() {
    // The list is a child: deleted with the control. It must not report a close to a half-destroyed owner.
    if (list_) list_->disconnect(this);
}

bool ListChooser::isOpen() const {
    return list_ && list_->isVisible();
}

DropDownList* ListChooser::list() const {
    return list_;
}

void ListChooser::closeList() {
    if (list_) list_->close();
}

void ListChooser::openList(int gap, int width, std::optional<int> height, DropDownList::Look look) {
    closeList();
    auto* list = new DropDownList(
        itemCount(), itemHeight(),
        [this](QPainter& painter, const QRect& row, int index, bool hovered) {
            paintItem(painter, row, index, hovered);
        },
        look, this);
    list_ = list;
    connect(list, &DropDownList::closed, this, [this, list] {
        list->deleteLater();
        if (list_ == list) list_ = nullptr;
        update();
        emit closed();
    });
    // Queued: the owner's choice may delete this control, which must not happen inside the list's own
    // mouse or key handling.
    connect(
        list, &DropDownList::rowChosen, this, [this](int index) { choose(index); }, Qt::QueuedConnection);

    const QPoint topLeft = mapToGlobal(QPoint(0, this->height() + gap));
    int listHeight = 0;
    if (height) {
        listHeight = *height;
    } else {
        const int rows = itemCount() * itemHeight() + 2;
        // A dialog is a window of its own and often shorter than the list: the list may reach down to the
        // bottom of the window the dialog stands over (the main window), or of the dialog where that is
        // lower.
        int windowBottom = std::numeric_limits<int>::min();
        for (const QWidget* top = window(); top != nullptr;
             top = top->parentWidget() != nullptr ? top->parentWidget()->window() : nullptr)
            windowBottom = std::max(windowBottom, top->mapToGlobal(QPoint(0, top->height())).y());
        listHeight = std::max(std::min(rows, windowBottom - topLeft.y()), std::min(rows, itemHeight() + 2));
    }
    list->popUp(topLeft, width, listHeight);
    update();
    emit opened();
}

}  // namespace cutloom

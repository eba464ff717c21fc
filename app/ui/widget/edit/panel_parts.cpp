/*
 * Makes the labels, buttons, rows and lines that the property panels have in common, and closes a
 * panel on request. The widgets belong to the parent passed in, so callers may hold plain pointers
 * to them for as long as that parent lives. Two functions carry behaviour as well as looks:
 * addSourceRows wires a name field to a callback, and closePanel puts off its work until the event
 * loop runs again.
 */
#include "ui/widget/edit/panel_parts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

#include "drawable/edit_slice.h"
#include "ui/view_model/track_viewport_model.h"
#include "ui/widget/parts/control_colors.h"
#include "ui/widget/parts/control_painting.h"
#include "ui/widget/parts/editor_keys.h"
#include "ui/widget/parts/scroll_text_widget.h"

namespace cutloom::panel_parts {

// Sets the ground through the palette. Child widgets inherit the colour but paint it only if they
// fill their own background.
void fillPanelGround(QWidget* panel) {
    panel->setAutoFillBackground(true);
    QPalette palette = panel->palette();
    palette.setColor(QPalette::Window, QColor(0xf5, 0xf5, 0xf5));
    panel->setPalette(palette);
}

QLabel* panelTitle(const QString& text, QWidget* parent) {
    auto* title = new QLabel(text, parent);
    // Keeps markup in the text literal: "<b>" shows as typed.
    title->setTextFormat(Qt::PlainText);
    title->setStyleSheet(QStringLiteral("color: #009fff; font-size: 12px;"));
    return title;
}

QLabel* styleText(const QString& text, QWidget* parent, int width) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(controlFont(12));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor(0x33, 0x33, 0x33));
    label->setPalette(palette);
    // A fixed width keeps the neighbours still when the text changes, as with the 30 px number of
    // the volume row.
    if (width > 0) label->setFixedWidth(width);
    label->setMinimumWidth(width > 0 ? width : 0);
    return label;
}

QPushButton* textButton(const QString& text, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setFixedSize(80, 30);
    button->setFocusPolicy(Qt::NoFocus);
    button->setStyleSheet(QStringLiteral(
        "QPushButton { background: white; border: 1px solid #dcdcdc; color: #666666; font-size: 12px; }"
        "QPushButton:hover { border-color: #009fff; color: #009fff; }"
        "QPushButton:pressed { background: #009fff; color: white; }"));
    return button;
}

QPushButton* filledButton(const QString& text, int width, int height, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setFixedSize(width, height);
    // A press leaves the keyboard focus where it was, so it does not end an edit in a field. A
    // handler that needs the edit finished has to commit it first.
    button->setFocusPolicy(Qt::NoFocus);
    button->setStyleSheet(QStringLiteral(
        "QPushButton { background: #009fff; border: none; border-radius: 2px; color: white; padding: 0; }"
        "QPushButton:pressed { background: #0077cc; }"));
    return button;
}

void paintMenuRow(QPainter& painter, const QRect& row, const QString& text, bool hovered) {
    painter.fillRect(row, hovered ? QColor::fromRgba(control_colors::kBlue) : QColor(0xf5, 0xf5, 0xf5));
    painter.setPen(hovered ? Qt::white : Qt::black);
    painter.drawText(row.adjusted(8, 0, -8, 0), Qt::AlignVCenter | Qt::AlignLeft, text);
}

QWidget* divider(QWidget* parent) {
    auto* line = new QWidget(parent);
    line->setFixedHeight(1);
    // A plain child QWidget paints no background by default; without this the line would not show.
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, QColor(0xdc, 0xdc, 0xdc));
    line->setPalette(palette);
    return line;
}

// The zero timer fires once control is back in the event loop. With the viewport as its context,
// the call is dropped if the viewport goes first. The weak pointer keeps the wait from prolonging
// the slice's life.
void closePanel(TrackViewportModel& viewport, const std::shared_ptr<EditSlice>& slice) {
    QTimer::singleShot(0, &viewport, [&viewport, weak = std::weak_ptr<EditSlice>(slice)] {
        // The first test matters when the slice has expired: lock() then gives null, which would
        // equal an empty editing slice and clear it a second time.
        if (viewport.editingSlice() && viewport.editingSlice() == weak.lock())
            viewport.setEditingSlice(nullptr);
    });
}

QHBoxLayout* bareRow(QWidget* widget, int spacing) {
    auto* row = new QHBoxLayout(widget);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(spacing);
    return row;
}

SourceRows addSourceRows(QVBoxLayout* rows, QWidget* parent, const QString& nameCaption,
                         const QString& pathCaption, const QString& path,
                         std::function<void(const QString&)> onEdited) {
    auto* nameRow = new QWidget(parent);
    QHBoxLayout* name = bareRow(nameRow);
    name->addWidget(styleText(nameCaption, nameRow));
    name->addSpacing(30);
    auto* field = new QLineEdit(nameRow);
    field->setObjectName(QStringLiteral("nameField"));
    keepEditorKeys(field);
    // textEdited reports typing but not setText, so an owner can fill the field without hearing
    // its own value back. This connection copies onEdited and must stay ahead of the next one,
    // which moves it away. onEdited is called unchecked and must not be empty.
    QObject::connect(field, &QLineEdit::textEdited, field, onEdited);
    QObject::connect(field, &QLineEdit::returnPressed, field,
                     [field, onEdited = std::move(onEdited)] { onEdited(field->text()); });
    name->addWidget(field, 1);
    rows->addWidget(nameRow);

    auto* pathRow = new QWidget(parent);
    QHBoxLayout* pathLayout = bareRow(pathRow);
    pathLayout->addWidget(styleText(pathCaption, pathRow));
    pathLayout->addSpacing(30);
    auto* pathText = new ScrollTextWidget(path, pathRow);
    pathText->setFixedHeight(30);
    pathText->setFrameShape(QFrame::Box);
    pathLayout->addWidget(pathText, 1);
    rows->addWidget(pathRow);
    // The field is returned empty: the path is filled in above, the name is left to the caller.
    return {nameRow, field, pathText};
}

}  // namespace cutloom::panel_parts

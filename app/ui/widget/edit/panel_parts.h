#pragma once

#include <QString>

#include <functional>
#include <memory>

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPainter;
class QRect;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace cutloom {

class EditSlice;
class ScrollTextWidget;
class TrackViewportModel;

// Small pieces shared by the property panels. GUI thread only.
namespace panel_parts {

// The panels' light grey ground (#f5f5f5), filled behind the panel's children.
void fillPanelGround(QWidget* panel);
// A panel's tab-like title: plain blue text, 12 px.
QLabel* panelTitle(const QString& text, QWidget* parent);
// A one-line row heading or caption in the panels' label style (12 px, dark grey), clipped when too long;
// shown as plain text. A width of 0 leaves the width to the layout.
QLabel* styleText(const QString& text, QWidget* parent, int width = 0);
// The material page's 80 x 30 text button: white with a light grey border and grey text, blue border and text
// when hovered, blue ground with white text while pressed.
QPushButton* textButton(const QString& text, QWidget* parent);
// The filled blue button with white text of the panels' "Back", 2 px corners.
QPushButton* filledButton(const QString& text, int width, int height, QWidget* parent);
// A row of the panels' drop-down lists: white text on blue while hovered, black on light grey otherwise.
void paintMenuRow(QPainter& painter, const QRect& row, const QString& text, bool hovered);
// A one-pixel grey line across the panel.
QWidget* divider(QWidget* parent);
// A row layout on the widget without margins, with the given spacing between its children.
QHBoxLayout* bareRow(QWidget* widget, int spacing = 0);

// The source rows of the media and audio panels, added to rows: the name caption with its field, whose edits
// (each keystroke, and Return) go to onEdited, then the path caption with the source's path.
struct SourceRows {
    QWidget* nameRow;
    QLineEdit* nameField;
    ScrollTextWidget* pathText;
};
SourceRows addSourceRows(QVBoxLayout* rows, QWidget* parent, const QString& nameCaption,
                         const QString& pathCaption, const QString& path,
                         std::function<void(const QString&)> onEdited);

// "Back": closes the panel of the slice by clearing the slice under edit, after the press has returned (the
// layout deletes the panel, and with it the pressed button). Nothing happens when meanwhile another slice
// came under edit.
void closePanel(TrackViewportModel& viewport, const std::shared_ptr<EditSlice>& slice);

}  // namespace panel_parts
}  // namespace cutloom

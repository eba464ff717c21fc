#pragma once

#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include <QImage>
#include <QPoint>
#include <QPointer>
#include <QSizeF>
#include <QWidget>

#include <QMenu>

namespace cutloom {

class EditMaterialData;

// The tiles of the material page: one per material of the visible list, flowing left to right in rows (8 px
// apart in a row, 12 px between rows, 10 px margins), each a thumbnail in a 2 px frame (orange when
// selected, grey when hovered) over its name, elided at the front. An empty list shows the "nothing
// imported" picture and note.
//
// The selection is the page's list, changed here by clicks and drags: a click selects the tile alone, or
// with Control adds or removes it; a click between tiles clears it unless Control is held. Dragging a tile
// (which first selects it the same way, without removing it) carries that material alone. Control counts
// as held from a key-down of either Control key until its key-up anywhere in the application, or when the
// pointer event carries it. A secondary click selects the tile alone and opens the menu with Delete;
// Backspace with the focus asks the page to delete. GUI thread only.
class MaterialList : public QWidget {
    Q_OBJECT

  public:
    using Materials = std::vector<std::shared_ptr<EditMaterialData>>;
    static constexpr double kSpacing = 8;
    static constexpr double kRunSpacing = 12;
    static constexpr double kMargin = 10;
    static constexpr int kNamePixelSize = 11;
    static constexpr QSize kDragBox{92, 48};

    MaterialList(Materials& selection, std::function<void()> deleteSelection, QWidget* parent = nullptr);
    ~MaterialList() override;

    // Shows these materials; pictures are decoded again only for materials not shown before.
    void setMaterials(Materials materials);
    const Materials& materials() const { return materials_; }
    void setCellSize(QSizeF cell);
    QSizeF cellSize() const { return cell_; }

    int hoveredIndex() const { return hovered_; }
    bool controlHeld() const { return controlHeld_; }
    QRectF tileRect(int index) const;
    int indexAt(QPointF point) const;
    // The name line of a tile as shown.
    QString shownName(int index) const;
    // The name of a material: its file's name, a subtitle template's own name.
    static QString nameOf(const EditMaterialData& material);
    // The picture a tile shows (the material's thumbnail or the stand-in), as the drag image uses it.
    QImage pictureOf(const EditMaterialData& material) const;
    // The open context menu, or null.
    QMenu* contextMenu() const { return menu_; }

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

  signals:
    void selectionChanged();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    struct Layout {
        int columns = 1;
        double top = kMargin;
    };
    Layout layoutFor(int width) const;
    bool selected(const EditMaterialData* material) const;
    void selectAlone(const std::shared_ptr<EditMaterialData>& material);
    void toggle(const std::shared_ptr<EditMaterialData>& material);
    void addToSelection(const std::shared_ptr<EditMaterialData>& material);
    void setHovered(int index);
    void startDrag(int index, QPointF pressPosition);
    void showContextMenu(QPoint position);
    void paintTile(QPainter& painter, int index) const;
    void paintEmpty(QPainter& painter) const;
    void updateHeight();

    Materials& selection_;
    std::function<void()> deleteSelection_;
    Materials materials_;
    std::unordered_map<const EditMaterialData*, QImage> pictures_;
    QSizeF cell_{95, 75};
    int hovered_ = -1;
    bool controlHeld_ = false;
    bool focusedOnce_ = false;
    // The press that may become a click or a drag.
    int pressedIndex_ = -1;
    QPointF pressPosition_;
    bool pressControl_ = false;
    bool pressing_ = false;
    QPoint secondaryPress_;
    QPointer<QMenu> menu_;
    QImage noThumbnail_;
    QImage emptyPicture_;
};

}  // namespace cutloom

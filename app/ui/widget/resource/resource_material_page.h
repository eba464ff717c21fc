#pragma once

#include <memory>
#include <vector>

#include <QPointer>
#include <QSizeF>
#include <QStringList>
#include <QWidget>

#include "drawable/edit_types.h"
#include "embedder/lifetime.h"
#include "embedder/task.h"
#include "ui/widget/parts/custom_combo_box.h"
#include "ui/widget/resource/resource_services.h"

class QScrollArea;

namespace cutloom {

class CustomSlider;
class EditMaterialData;
class EditorContext;
class MaterialImporter;
class MaterialList;
class MessageDialog;
class ToolbarButton;

// The material page: the toolbar (Add, Delete, the zoom slider, the kind filter) over the tiles of the
// visible materials. Made anew each time it is shown: zoom step 0 and an empty selection; the filter lives in
// the resource model and stays.
//
// Import through Add (the file dialog) or a drop of desktop files: one undo step per import, one import at a
// time (a pick or drop during one shows the loading hint and is dropped). A drop of exactly one ".clw" or
// ".clw2" file opens that project instead. Delete asks, then removes the selection as one undo step.
//
// Zoom: steps -3 to 3, the factor 1.2 to the step, tiles of (94 x factor + 1) by (74 x factor + 1) px; a
// wheel step over the slider always zooms, over the tiles only while the editor's Control-held flag is set;
// towards the user zooms out. GUI thread only.
class ResourceMaterialPage : public QWidget {
    Q_OBJECT

  public:
    using Materials = std::vector<std::shared_ptr<EditMaterialData>>;
    static constexpr int kMinimumZoomStep = -3;
    static constexpr int kMaximumZoomStep = 3;
    // The 20 extensions the Add dialog offers, in order.
    static const QStringList& pickExtensions();
    // The kinds the filter offers, in order.
    static const QList<EditMaterialType>& filterKinds();
    static QSizeF cellSizeFor(double factor);

    ResourceMaterialPage(EditorContext& editor, ResourceServices services, QWidget* parent = nullptr);
    ~ResourceMaterialPage() override;

    double zoomStep() const { return zoomStep_; }
    double zoomFactor() const { return zoomFactor_; }
    const Materials& selection() const { return selection_; }
    bool isLoading() const;

    MaterialList* list() const { return list_; }
    QScrollArea* tileArea() const { return area_; }
    CustomSlider* slider() const { return slider_; }
    CustomComboBox<EditMaterialType>* filterBox() const { return filter_; }
    ToolbarButton* addButton() const { return add_; }
    ToolbarButton* deleteButton() const { return delete_; }

    // The Add button's action.
    embedder::Task<void> pickMaterial();
    // Imports the paths as one undo step (nothing while an import runs).
    embedder::Task<void> addMaterial(QStringList paths);
    // Files dropped from the desktop, in order.
    void dropPaths(const QStringList& paths);
    // Asks, then deletes the selection (nothing with an empty selection).
    void askDelete();
    // Deletes the selection without asking, as one undo step.
    void removeSelectedMaterial();
    // One wheel step with the toolkit's vertical delta (negative: towards the user).
    void wheelStep(int deltaY);
    void setZoomStep(double step);
    void chooseFilter(EditMaterialType kind);

    // The text and icon of a kind's filter entry.
    static QString filterText(EditMaterialType kind, QObject* context);
    static QString filterIcon(EditMaterialType kind);

  protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QWidget* buildToolbar();
    void refreshList();

    EditorContext& editor_;
    ResourceServices services_;
    MaterialImporter& importer_;
    Materials selection_;
    double zoomStep_ = 0;
    double zoomFactor_ = 1;
    ToolbarButton* add_ = nullptr;
    ToolbarButton* delete_ = nullptr;
    CustomSlider* slider_ = nullptr;
    CustomComboBox<EditMaterialType>* filter_ = nullptr;
    QScrollArea* area_ = nullptr;
    MaterialList* list_ = nullptr;
    embedder::Lifetime lifetime_;
};

}  // namespace cutloom

/*
 * Builds the page as a menu strip above one region, then fills that region with either the split
 * work area or a maximised preview. showLayout() swaps the two by deleting the old one; the
 * guarded pointers to the deleted widgets turn null, and later code tests them before it touches
 * the work area. Model signals drive the changes: AppModel the layout, TrackViewportModel the left
 * panel, ChangeStack the release of a slice that has left the project. A resize recomputes the
 * minimums before the dividers are reset.
 */
#include "ui/widget/home_widget.h"

#include <QPainter>
#include <QResizeEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

#include "drawable/edit_project.h"
#include "drawable/edit_slice.h"
#include "ui/view_model/app_model.h"
#include "ui/view_model/track_viewport_model.h"
#include "ui/widget/editor_context.h"
#include "ui/widget/share_splitter.h"
#include "undo/change_stack.h"

namespace cutloom {
namespace {

constexpr double kUpperShare = 0.5;
constexpr double kLeftShare = 0.55;

// The strip of the menu bar, with a thin line along its top and bottom edges.
class MenuStrip final : public QWidget {
  public:
    explicit MenuStrip(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("menuStrip"));
        setFixedHeight(LayoutMinimums::kMenuStripHeight);
        auto* row = new QVBoxLayout(this);
        // One pixel above and below stays free of the menu bar, so that it does not cover the
        // lines painted at those edges.
        row->setContentsMargins(0, 1, 0, 1);
        row->setSpacing(0);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        const QColor line(0xDC, 0xDC, 0xDC);
        painter.fillRect(QRect(0, 0, width(), 1), line);
        painter.fillRect(QRect(0, height() - 1, width(), 1), line);
    }
};

// Zero margins and spacing let the children fill the widget to its edges. The layout is installed
// on the widget, which owns it.
QVBoxLayout* bareColumn(QWidget* widget) {
    auto* column = new QVBoxLayout(widget);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    return column;
}

}  // namespace

HomeWidget::HomeWidget(EditorContext& editor, HomeRegions regions, QWidget* parent)
    : QWidget(parent), editor_(editor), regions_(std::move(regions)) {
    setObjectName(QStringLiteral("homeWidget"));
    QPalette page = palette();
    page.setColor(QPalette::Window, Qt::white);
    setPalette(page);
    setAutoFillBackground(true);

    QVBoxLayout* column = bareColumn(this);
    menuStrip_ = new MenuStrip(this);
    menuStrip_->layout()->addWidget(make(regions_.menuBar, "menuBarPlaceholder", menuStrip_));
    column->addWidget(menuStrip_);
    auto* region = new QWidget(this);
    region->setObjectName(QStringLiteral("homeRegion"));
    regionLayout_ = bareColumn(region);
    column->addWidget(region, 1);

    connect(&editor_.appModel(), &AppModel::changed, this, &HomeWidget::onAppModelChanged);
    connect(&editor_.viewport(), &TrackViewportModel::changed, this, &HomeWidget::onViewportChanged);
    connect(&ChangeStack::instance(), &ChangeStack::changed, this, &HomeWidget::releaseGoneSliceLater);
    // regionLayout_ has to exist by now, since showLayout() finds the region through it.
    showLayout();
}

HomeWidget::~HomeWidget() = default;

ShareSplitter* HomeWidget::outerSplit() const {
    return outerSplit_;
}

ShareSplitter* HomeWidget::upperSplit() const {
    return upperSplit_;
}

QWidget* HomeWidget::preview() const {
    return maximizedPreview_ ? maximizedPreview_.data() : previewInArea_.data();
}

// Returns a widget in either case: an empty maker and a maker that returns null both lead to a
// named, empty placeholder, so callers can add the result to a layout without a test.
QWidget* HomeWidget::make(const HomeRegions::Maker& maker, const char* placeholderName, QWidget* parent) {
    QWidget* made = maker ? maker(editor_, parent) : nullptr;
    if (made != nullptr) return made;
    auto* placeholder = new QWidget(parent);
    placeholder->setObjectName(QLatin1String(placeholderName));
    return placeholder;
}

void HomeWidget::showLayout() {
    QWidget* region = regionLayout_->parentWidget();
    if (editor_.appModel().previewMaximized()) {
        // Deleting the outer split destroys the panels nested in it as well, so the pointers to
        // them become null. On the first call there is nothing to delete, and deleting null has no
        // effect.
        delete workArea_.data();
        maximizedPreview_ = make(regions_.preview, "previewPlaceholder", region);
        regionLayout_->addWidget(maximizedPreview_);
    } else {
        delete maximizedPreview_.data();
        buildWorkArea();
    }
}

void HomeWidget::buildWorkArea() {
    QWidget* region = regionLayout_->parentWidget();
    outerSplit_ = new ShareSplitter(Qt::Vertical, kUpperShare, region);
    outerSplit_->setObjectName(QStringLiteral("outerSplit"));
    // Both pointers name the same widget; workArea_ serves as the test for whether the parts built
    // below exist.
    workArea_ = outerSplit_;

    upperSplit_ = new ShareSplitter(Qt::Horizontal, kLeftShare, outerSplit_);
    upperSplit_->setObjectName(QStringLiteral("upperSplit"));
    leftSlot_ = new QWidget(upperSplit_);
    leftSlot_->setObjectName(QStringLiteral("leftSlot"));
    bareColumn(leftSlot_);
    // The slot needs its layout before this call, because showLeftPanel() adds the panel to it.
    showLeftPanel();
    previewSlot_ = new QWidget(upperSplit_);
    previewSlot_->setObjectName(QStringLiteral("previewSlot"));
    bareColumn(previewSlot_)
        ->addWidget(previewInArea_ = make(regions_.preview, "previewPlaceholder", previewSlot_));
    upperSplit_->addWidget(leftSlot_);
    upperSplit_->addWidget(previewSlot_);

    lowerRegion_ = new QWidget(outerSplit_);
    lowerRegion_->setObjectName(QStringLiteral("lowerRegion"));
    QVBoxLayout* lower = bareColumn(lowerRegion_);
    QWidget* toolbar = make(regions_.editToolbar, "editToolbarPlaceholder", lowerRegion_);
    toolbar->setFixedHeight(LayoutMinimums::kEditToolbarHeight);
    lower->addWidget(toolbar);
    lower->addWidget(make(regions_.trackArea, "trackAreaPlaceholder", lowerRegion_), 1);

    outerSplit_->addWidget(upperSplit_);
    outerSplit_->addWidget(lowerRegion_);
    regionLayout_->addWidget(outerSplit_);
    // The new regions carry no minimums yet and a resize need not follow, so they are set here.
    applyMinimums();
}

void HomeWidget::showLeftPanel() {
    // The old panel is deleted at once, not on a later turn of the event loop;
    // releaseGoneSliceLater() defers its check for this reason.
    delete leftPanel_.data();
    leftPane_ = leftPaneFor(editor_.viewport().editingSlice().get());
    if (leftPane_ == LeftPane::Resources) {
        leftPanel_ = make(regions_.resourcePane, "resourcePanePlaceholder", leftSlot_);
    } else {
        QWidget* panel = regions_.editPanel ? regions_.editPanel(editor_, leftPane_, leftSlot_) : nullptr;
        leftPanel_ = panel != nullptr ? panel : make({}, "editPanelPlaceholder", leftSlot_);
    }
    leftSlot_->layout()->addWidget(leftPanel_);
}

void HomeWidget::onViewportChanged() {
    if (!workArea_) return;  // the work area is built afresh, with the right panel, when it comes back
    // Comparing kinds, not slices, keeps the panel when one video slice follows another; going
    // from video to text rebuilds it.
    if (leftPaneFor(editor_.viewport().editingSlice().get()) != leftPane_) showLeftPanel();
}

void HomeWidget::releaseGoneSliceLater() {
    // Several undo steps within one turn of the event loop share a single check. The flag is
    // cleared when the check runs, so a later step can post the next one.
    if (goneCheckPosted_) return;
    goneCheckPosted_ = true;
    // With this widget as the context, the call is dropped if the widget is destroyed first.
    QTimer::singleShot(0, this, [this] {
        goneCheckPosted_ = false;
        TrackViewportModel& viewport = editor_.viewport();
        const std::shared_ptr<EditSlice>& slice = viewport.editingSlice();
        // The slice is read when the check runs, not when it was posted, so a slice that an undo
        // has put back in the meantime stays under edit.
        if (slice && !editor_.project().holds(*slice)) viewport.setEditingSlice(nullptr);
    });
}

void HomeWidget::onAppModelChanged() {
    // The signal also comes for other changes of the model; without this comparison each of them
    // would rebuild the panels and reset the dividers.
    if (editor_.appModel().previewMaximized() != showsMaximizedPreview()) showLayout();
}

void HomeWidget::applyMinimums() {
    // Stored even while the preview is maximised. A page of 1280 x 640 keeps the widths 580 and
    // 440, while the heights must share 640 - 38 - 4 = 598 px and become 398 and 199.
    minimums_ = LayoutMinimums::forSize(size());
    if (!workArea_) return;
    leftSlot_->setMinimumWidth(minimums_.leftWidth);
    previewSlot_->setMinimumWidth(minimums_.previewWidth);
    upperSplit_->setMinimumHeight(minimums_.upperHeight);
    lowerRegion_->setMinimumHeight(minimums_.lowerHeight);
}

void HomeWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    applyMinimums();
    if (!workArea_) return;
    // The regions were laid out before this event arrived; the dividers go back under the new minimums.
    outerSplit_->resetShares();
    upperSplit_->resetShares();
}

}  // namespace cutloom

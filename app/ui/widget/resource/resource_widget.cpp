/*
 * Builds the tab column once and swaps the page beside it. A click on a tab only writes the page
 * to AppModel; the model's changed signal then leads to onAppModelChanged, which records the new
 * page and lets showPage replace the widget. A page set from elsewhere therefore takes the same
 * path as a click.
 */
#include "ui/widget/resource/resource_widget.h"

#include <QHBoxLayout>
#include <QMainWindow>
#include <QPainter>
#include <QVBoxLayout>

#include "l10n.h"
#include "ui/view_model/app_model.h"
#include "ui/widget/editor_context.h"
#include "ui/widget/resource/resource_material_page.h"
#include "ui/widget/resource/resource_sticker_page.h"
#include "ui/widget/resource/resource_tab.h"
#include "ui/widget/resource/resource_transition_page.h"
#include "ui/widget/resource/resource_work_page.h"

namespace cutloom {
namespace {

// The order of the tabs from top to bottom. Each value also serves as an index into tabs_ and the
// icon names, so it must lie between 0 and 3.
constexpr ResourcePageIndex kPages[] = {ResourcePageIndex::material, ResourcePageIndex::transition,
                                        ResourcePageIndex::gif, ResourcePageIndex::works};

// The tab column's ground below the tabs.
class TabColumn final : public QWidget {
  public:
    explicit TabColumn(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("resourceTabs"));
        setFixedWidth(ResourceWidget::kTabColumnWidth);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(0xf5, 0xf5, 0xf5));
        // A 1 px line at the right edge. The tabs are as wide as the column and paint over it, so
        // it shows only below them.
        painter.fillRect(QRect(width() - 1, 0, 1, height()), QColor(0xdc, 0xdc, 0xdc));
    }
};

}  // namespace

QString ResourceWidget::tabText(const intl::S& s, ResourcePageIndex page) {
    switch (page) {
        case ResourcePageIndex::material:
            return s.resTitle();
        case ResourcePageIndex::transition:
            return s.resTransition();
        case ResourcePageIndex::gif:
            return s.resGif();
        case ResourcePageIndex::works:
            return s.resFile();
    }
    return {};
}

QString ResourceWidget::tabIcon(ResourcePageIndex page, bool current) {
    // Indexed by the enum's numeric value, so the order must match the enum. Index 2 with current
    // set, for example, gives "assets/images/resource/resource-gif-press.png".
    const char* names[] = {"element", "Transition", "gif", "works"};
    return QStringLiteral("assets/images/resource/resource-") + QLatin1String(names[static_cast<int>(page)]) +
           (current ? QStringLiteral("-press.png") : QStringLiteral("-default.png"));
}

ResourceWidget::ResourceWidget(EditorContext& editor, ResourceServices services, QWidget* parent)
    : QWidget(parent), editor_(editor), services_(std::move(services)) {
    setObjectName(QStringLiteral("resourcePane"));
    QPalette ground = palette();
    ground.setColor(QPalette::Window, Qt::white);
    setPalette(ground);
    setAutoFillBackground(true);

    row_ = new QHBoxLayout(this);
    row_->setContentsMargins(0, 0, 0, 0);
    row_->setSpacing(0);
    auto* column = new TabColumn(this);
    auto* tabs = new QVBoxLayout(column);
    tabs->setContentsMargins(0, 0, 0, 0);
    tabs->setSpacing(0);
    const intl::S& s = intl::S::of(&editor_.window());
    for (const ResourcePageIndex page : kPages) {
        auto* tab = new ResourceTab(page, tabText(s, page), column);
        tab->setObjectName(QStringLiteral("resourceTab%1").arg(static_cast<int>(page)));
        connect(tab, &QAbstractButton::clicked, this,
                [this, page] { editor_.appModel().setResourcePage(page); });
        tabs->addWidget(tab);
        // Stored by enum value, not by position in the column, so that tab() finds it whatever the
        // order of kPages.
        tabs_[static_cast<int>(page)] = tab;
    }
    tabs->addStretch(1);
    row_->addWidget(column);

    // Must be read before showPage, which picks both the current tab and the page from shown_.
    shown_ = editor_.appModel().resourcePage();
    connect(&editor_.appModel(), &AppModel::changed, this, &ResourceWidget::onAppModelChanged);
    showPage();
}

QAbstractButton* ResourceWidget::tab(ResourcePageIndex page) const {
    return tabs_[static_cast<int>(page)];
}

void ResourceWidget::onAppModelChanged() {
    // The signal does not say what changed. Without this test any other change of the model would
    // destroy the page along with its scroll position and a name being edited.
    if (editor_.appModel().resourcePage() == shown_) return;
    shown_ = editor_.appModel().resourcePage();
    showPage();
}

void ResourceWidget::showPage() {
    // The old page goes at once, which also takes it out of the row, so two pages never share the
    // layout. On the first call the pointer is null and the delete does nothing.
    delete page_.data();
    for (ResourceTab* tab : tabs_)
        tab->setCurrent(tab->page() == shown_);
    switch (shown_) {
        case ResourcePageIndex::material:
            page_ = new ResourceMaterialPage(editor_, services_, this);
            break;
        case ResourcePageIndex::transition:
            page_ = new ResourceTransitionPage(this);
            break;
        case ResourcePageIndex::gif:
            page_ = new ResourceStickerPage(editor_.resources(), this);
            break;
        case ResourcePageIndex::works:
            page_ = new ResourceWorkPage(editor_, services_, this);
            break;
    }
    // The stretch of 1 gives the page all the width that the fixed tab column leaves.
    row_->addWidget(page_, 1);
}

}  // namespace cutloom

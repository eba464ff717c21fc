#pragma once

#include <QPointer>
#include <QWidget>

#include "ui/view_model/resource_page_index.h"
#include "ui/widget/resource/resource_services.h"

class QAbstractButton;
class QHBoxLayout;

namespace intl {
class S;
}

namespace cutloom {

class EditorContext;
class ResourceTab;

// The resource pane, the main window's left region while no slice is edited: a 112 px column of four tabs
// (Material, Transition, Stickers, Works) and beside it the page of the current tab, AppModel's resource
// page. A tap on a tab sets that page; the page is made anew whenever the tab changes (and with the pane,
// which the main window makes again when it comes back from a property panel). GUI thread only.
class ResourceWidget : public QWidget {
    Q_OBJECT

  public:
    static constexpr int kTabColumnWidth = 112;
    static constexpr QSize kTabSize{112, 48};

    ResourceWidget(EditorContext& editor, ResourceServices services, QWidget* parent = nullptr);

    static QString tabText(const intl::S& s, ResourcePageIndex page);
    static QString tabIcon(ResourcePageIndex page, bool current);

    ResourcePageIndex shownPage() const { return shown_; }
    QWidget* page() const { return page_; }
    QAbstractButton* tab(ResourcePageIndex page) const;

  private:
    void onAppModelChanged();
    void showPage();

    EditorContext& editor_;
    ResourceServices services_;
    QHBoxLayout* row_ = nullptr;
    ResourceTab* tabs_[4] = {};
    QPointer<QWidget> page_;
    ResourcePageIndex shown_ = ResourcePageIndex::material;
};

}  // namespace cutloom

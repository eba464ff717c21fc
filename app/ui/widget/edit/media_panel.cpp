/*
 * Builds a scrolling panel with a white tab box and a back button below it, and keeps a single
 * page alive inside the box. The constructor and selectTab both end in showPage, which deletes the
 * old page, makes the one that tab_ asks for and resizes the box to suit. tab_ must therefore be
 * set before showPage runs. materialPage() judges the type of page_ from tab_ alone, so the two
 * have to change together.
 */
#include "ui/widget/edit/media_panel.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QMainWindow>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <utility>

#include "l10n.h"
#include "ui/view_model/language_provider.h"
#include "ui/view_model/track_viewport_model.h"
#include "ui/widget/edit/media_edit_widget.h"
#include "ui/widget/edit/panel_parts.h"
#include "ui/widget/editor_context.h"
#include "ui/widget/parts/control_colors.h"
#include "ui/widget/parts/control_painting.h"

namespace cutloom {
namespace {

constexpr int kTabHeight = 28;

// A tab of the tab bar: blue text over a 2 px blue line while selected, grey text otherwise.
class TabButton final : public QAbstractButton {
  public:
    TabButton(const QString& text, QWidget* parent) : QAbstractButton(parent) {
        setText(text);
        // The width is chosen once, when the tab is made, and the label is not measured: 104 px
        // for English, 96 px otherwise.
        setFixedSize(LanguageProvider::isEnglish() ? 104 : 96, kTabHeight);
        setFocusPolicy(Qt::NoFocus);
        setFont(controlFont(12));
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QColor blue = QColor::fromRgba(control_colors::kBlue);
        painter.setPen(isChecked() ? blue : QColor(0x99, 0x99, 0x99));
        // The 10 px side margins give way to a label that needs them (the fonts here run wider).
        painter.drawText(rect().adjusted(0, 0, 0, -2), Qt::AlignCenter | Qt::TextSingleLine, text());
        // The line covers the bottom two pixel rows, y 26 and 27 of 28. The text rectangle above
        // gives up the same 2 px, so the label stays centred over the line.
        if (isChecked()) painter.fillRect(QRect(0, height() - 2, width(), 2), blue);
    }
};

}  // namespace

MediaPanel::MediaPanel(Kind kind, EditorContext& editor, Services services, QWidget* parent)
    : QWidget(parent), kind_(kind), editor_(editor), services_(std::move(services)) {
    const intl::S& s = intl::S::of(&editor_.window());
    setObjectName(kind == Kind::Video ? QStringLiteral("videoEditWidget")
                                      : QStringLiteral("imageEditWidget"));
    panel_parts::fillPanelGround(this);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(scroll);
    auto* contentColumn = new QVBoxLayout(content);
    contentColumn->setContentsMargins(16, 16, 16, 8);
    contentColumn->setSpacing(0);

    box_ = new QWidget(content);
    box_->setObjectName(QStringLiteral("tabBox"));
    // The #tabBox selector limits the border to the box itself; without it the rule would cascade
    // to the page's widgets.
    box_->setStyleSheet(QStringLiteral("#tabBox { background: white; border: 1px solid #dcdcdc; }"));
    box_->setAttribute(Qt::WA_StyledBackground);
    boxLayout_ = new QVBoxLayout(box_);
    // Keeps the tab bar and the page off the box's 1 px border.
    boxLayout_->setContentsMargins(1, 1, 1, 1);
    boxLayout_->setSpacing(0);
    auto* bar = new QWidget(box_);
    bar->setFixedHeight(kTabHeight);
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(0, 0, 0, 0);
    barRow->setSpacing(0);
    const std::array<QString, 2> labels{s.sourceEdit(), s.source_crop()};
    for (int i = 0; i < 2; ++i) {
        auto* tab = new TabButton(labels[i], bar);
        tab->setCheckable(true);
        // Qt flips a checkable button before it emits clicked, so selectTab and showPage have to
        // put the check marks right.
        connect(tab, &QAbstractButton::clicked, this, [this, i] { selectTab(static_cast<Tab>(i)); });
        barRow->addWidget(tab);
        tabs_[i] = tab;
    }
    barRow->addStretch(1);
    boxLayout_->addWidget(bar);
    contentColumn->addWidget(box_);
    contentColumn->addStretch(1);
    scroll->setWidget(content);
    column->addWidget(scroll, 1);

    auto* backRow = new QHBoxLayout;
    backRow->setContentsMargins(0, 0, 16, 16);
    backRow->addStretch(1);
    back_ = panel_parts::filledButton(s.back(), 82, 30, this);
    back_->setObjectName(QStringLiteral("backButton"));
    connect(back_, &QPushButton::clicked, this, [this] {
        // The back button takes no focus, so pressing it does not end an edit by focus loss. The
        // edit is ended here, while its slice is still the one under edit.
        if (MediaEditWidget* material = materialPage()) material->commitPending();
        panel_parts::closePanel(editor_.viewport(), editor_.viewport().editingSlice());
    });
    backRow->addWidget(back_);
    column->addLayout(backRow);
    // Comes last because showPage uses tabs_, box_ and boxLayout_, which must exist by now.
    showPage();
}

MediaPanel::~MediaPanel() = default;

int MediaPanel::boxHeight(Kind kind, Tab tab) {
    if (tab == Tab::Crop) return 280;
    return kind == Kind::Video ? 325 : 310;
}

// The cast holds because showPage makes a MediaEditWidget whenever tab_ is Material. The result is
// null if no page exists.
MediaEditWidget* MediaPanel::materialPage() const {
    return tab_ == Tab::Material ? static_cast<MediaEditWidget*>(page_) : nullptr;
}

void MediaPanel::selectTab(Tab tab) {
    // A click on the selected tab has already unchecked it. The check is restored and the page is
    // kept, along with any edit on it.
    if (tab == tab_) {
        tabs_[static_cast<int>(tab)]->setChecked(true);
        return;
    }
    tab_ = tab;
    showPage();
}

void MediaPanel::showPage() {
    // The page's destructor ends an edit in progress on it before it goes.
    delete page_;
    // Cleared at once, so page() gives null and not a deleted widget while the next page is being
    // made. The deleted page has already left the layout.
    page_ = nullptr;
    for (int i = 0; i < 2; ++i)
        tabs_[i]->setChecked(i == static_cast<int>(tab_));
    if (tab_ == Tab::Material) {
        page_ = new MediaEditWidget(editor_, MediaEditWidget::Services{services_.notifyRealTime}, box_);
    } else {
        // The factory may be unset or may return null. An empty widget then takes the page's
        // place, so page_ is set on both tabs.
        page_ = services_.makeCropPage ? services_.makeCropPage(editor_, box_) : nullptr;
        if (page_ == nullptr) page_ = new QWidget(box_);
        page_->setObjectName(page_->objectName().isEmpty() ? QStringLiteral("cropPage")
                                                           : page_->objectName());
    }
    // The page takes the height the bar leaves: for a video's material page, 325 less 2 px of
    // margins and the 28 px bar is 295.
    boxLayout_->addWidget(page_, 1);
    box_->setFixedHeight(boxHeight(kind_, tab_));
    // A child made after its parent became visible starts hidden, as happens on a tab change.
    page_->show();
}

}  // namespace cutloom

#pragma once

#include <QWidget>

#include <array>
#include <functional>
#include <memory>

class QAbstractButton;
class QPushButton;
class QVBoxLayout;

namespace cutloom {

class EditorContext;
class EditSlice;
class MediaEditWidget;

// The property panel of a visual slice: a white bordered tab box holding either the material page (tab 0) or
// the crop editor (tab 1), and "Back" below it. The box's height is fixed per kind and tab (video 325 / 280,
// pictures and stickers 310 / 280). Changing the tab ends an edit in progress, destroys the page shown and
// makes the other one anew; the selected tab stays while the layout keeps the panel (another slice of the
// same kind). "Back" closes the panel. VideoEditWidget and ImageEditWidget are its two kinds. GUI thread
// only.
class MediaPanel : public QWidget {
    Q_OBJECT

  public:
    enum class Kind { Video, Image };
    enum class Tab { Material = 0, Crop = 1 };

    struct Services {
        std::function<void()> notifyRealTime;
        // The crop editor's page for the slice under edit; none leaves the tab empty.
        std::function<QWidget*(EditorContext& editor, QWidget* parent)> makeCropPage;
    };

    MediaPanel(Kind kind, EditorContext& editor, Services services, QWidget* parent = nullptr);
    ~MediaPanel() override;

    Kind kind() const { return kind_; }
    Tab tab() const { return tab_; }
    void selectTab(Tab tab);
    // The page shown now; materialPage() is null while the crop tab is shown.
    QWidget* page() const { return page_; }
    MediaEditWidget* materialPage() const;
    QWidget* tabBox() const { return box_; }
    QAbstractButton* tabButton(Tab tab) const { return tabs_[static_cast<int>(tab)]; }
    QPushButton* backButton() const { return back_; }
    static int boxHeight(Kind kind, Tab tab);

  private:
    void showPage();

    Kind kind_;
    EditorContext& editor_;
    Services services_;
    Tab tab_ = Tab::Material;
    QWidget* box_ = nullptr;
    QVBoxLayout* boxLayout_ = nullptr;
    QWidget* page_ = nullptr;
    std::array<QAbstractButton*, 2> tabs_{};
    QPushButton* back_ = nullptr;
};

}  // namespace cutloom

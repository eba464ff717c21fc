#pragma once

#include <QPointer>
#include <QWidget>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "ui/widget/edit/color_pick_dialog.h"
#include "undo/change_stack.h"

class QPlainTextEdit;
class QPushButton;

namespace cutloom {

class CustomCheckBox;
class EditTextSlice;
class EditorContext;
class PanelSpinBox;
class SelectableButton;
class SystemFontSelector;
template <typename T>
class CoustomDropDownMenu;

// The property panel of a subtitle: its text, font family and size, four style toggles, text and background
// colour and alpha, border and outline, and the angle, centre and box size of its item. Every edit reaching
// the slice is one undo step: each changed keystroke of the text, each choice, each toggle, each confirmed
// colour, each spin box when it loses the focus with a value other than the mirrored one. Text, size and
// italic edits measure the text first and, when the box is too small, grow it (a SizeChange before the text
// change, in one step); the box never shrinks that way.
//
// The panel keeps a mirror of what it shows; a refresh (any push, undo or redo, the preview's drags, another
// subtitle coming under edit) updates the widgets in place only when a mirrored value differs from the slice.
// A family that is not installed shows as stored and changes only on the user's choice. GUI thread only.
class SubtitleEditWidget : public QWidget {
    Q_OBJECT

  public:
    enum Box {
        TextAlpha,
        BackgroundAlpha,
        BorderWidth,
        OutlineWidth,
        OutlineAlpha,
        Angle,
        X,
        Y,
        Width,
        Height
    };
    static constexpr int kBoxCount = 10;
    enum Style { Bold, Italic, Underline, StrikeOut };
    enum Colour { TextColour, BackgroundColour, BorderColour, OutlineColour };

    explicit SubtitleEditWidget(EditorContext& editor, QWidget* parent = nullptr);
    ~SubtitleEditWidget() override;

    const std::shared_ptr<EditTextSlice>& slice() const { return slice_; }
    QPlainTextEdit* textField() const { return text_; }
    SystemFontSelector* fontSelector() const { return fonts_; }
    CoustomDropDownMenu<QString>* sizeMenu() const { return sizes_; }
    PanelSpinBox* box(Box which) const { return boxes_[which]; }
    SelectableButton* styleButton(Style which) const { return styles_[which]; }
    QPushButton* colourButton(Colour which) const { return colourButtons_[which]; }
    CustomCheckBox* borderCheck() const { return borderCheck_; }
    CustomCheckBox* outlineCheck() const { return outlineCheck_; }
    QPushButton* backButton() const { return back_; }
    // The colour dialog while one is open.
    ColorPickDialog* colourDialog() const { return colourDialog_; }
    std::uint32_t pickedColour(Colour which) const { return picked_[which]; }

    // Ends an edit in progress as a focus loss would.
    void commitPending();

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    struct Mirror {
        int textAlpha = 255;
        int backgroundAlpha = 0;
        QString family;
        double size = 0;
        std::uint32_t color = 0;
        std::uint32_t background = 0;
        std::array<bool, 4> styles{};
        bool border = false;
        int borderWidth = 0;
        std::uint32_t borderColor = 0;
        bool outline = false;
        int outlineWidth = 0;
        int outlineAlpha = 0;
        std::uint32_t outlineColor = 0;
        int x = 0, y = 0, width = 0, height = 0, angle = 0;
        friend bool operator==(const Mirror&, const Mirror&) = default;
    };

    void build();
    QWidget* buildFontRow();
    QWidget* buildColourRow(Colour colour, Box alpha, const QString& label, const QString& alphaLabel);
    QWidget* buildLineRow(bool outline);
    QWidget* buildStyleRow();
    QWidget* buildGeometryRow();
    PanelSpinBox* makeBox(Box which, int minimum, int maximum, QWidget* parent);
    QPushButton* makeColourButton(Colour which, QWidget* parent);
    Mirror read() const;
    int boxValue(const Mirror& mirror, Box which) const;
    void updateSliceInfo();
    void showValues();
    void liveWrite(Box which, int value);
    void commit(Box which, int before, int after);
    // The growth of the item's box that a text of this style needs (none when it fits).
    void growBox(ChangeStack::Changes& changes, const QString& text, bool italic, double size) const;
    void addContentChange(const QString& text);
    void selectFontFamily(const QString& family);
    void selectFontSize(const QString& size);
    void toggleStyle(Style which);
    void toggleLine(bool outline);
    void showColourPicker(Colour which);
    void confirmColour(Colour which);
    void onEditingSliceChanged();

    EditorContext& editor_;
    std::shared_ptr<EditTextSlice> slice_;
    Mirror mirror_;
    int minimumWidth_ = 0;
    int minimumHeight_ = 0;
    std::array<std::uint32_t, 4> picked_{};
    bool settingText_ = false;
    bool focusedOnce_ = false;
    QPlainTextEdit* text_ = nullptr;
    SystemFontSelector* fonts_ = nullptr;
    CoustomDropDownMenu<QString>* sizes_ = nullptr;
    std::array<PanelSpinBox*, kBoxCount> boxes_{};
    std::array<SelectableButton*, 4> styles_{};
    std::array<QPushButton*, 4> colourButtons_{};
    CustomCheckBox* borderCheck_ = nullptr;
    CustomCheckBox* outlineCheck_ = nullptr;
    QPushButton* back_ = nullptr;
    QPointer<ColorPickDialog> colourDialog_;
};

}  // namespace cutloom

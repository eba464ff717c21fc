#pragma once

#include <QColor>
#include <QList>
#include <QPointer>
#include <QString>

#include <functional>

#include "ui/view_model/font_data.h"
#include "ui/widget/dialog/subtitle_template.h"
#include "ui/widget/parts/coustom_drop_down_menu.h"
#include "ui/widget/parts/framed_dialog.h"

class QAbstractButton;
class QLabel;
class QLineEdit;

namespace cutloom {

class CustomCheckBox;
class DialogTitleBar;
class SelectableButton;
class SubtitleColorPicker;
class SystemFontSelector;

// The dialog that makes a subtitle template: a label, a font family and size, the four style toggles and a
// colour, with a live "Subtitle" preview in that style. Create hands the values to onCreate (the label as
// typed, also when empty) and closes; Cancel, the close button and Esc close and create nothing.
//
// The label is new for every opening and shows as plain text until editing is switched on (its check box,
// or a double click on its row); the field takes at most 30 characters. The style (family, size, flags) and
// both colours (the one confirmed for the text and the one last picked in the colour picker, which a Cancel
// there does not confirm) carry over from one opening to the next for the whole run, never to a file. The
// first opening has size 24, no flags, opaque magenta, and fontconfig's CJK sans family; a family that is not
// installed gives way to the first installed one, which the dialog then keeps.
//
// Texts come from the localization scope above the parent. Callers show it with open() and let it delete
// itself on close. GUI thread only.
class SubtitleDialog : public FramedDialog {
    Q_OBJECT

  public:
    using OnCreate = std::function<void(const SubtitleTemplate& made)>;
    enum class Style { Bold, Italic, Underline, StrikeOut };

    static constexpr int kWidth = 600;
    static constexpr int kLabelMaxLength = 30;

    // What carries over between openings, for the run.
    struct KeptValues {
        QString fontFamily;  // empty: not chosen yet (the CJK sans family at the next opening)
        double fontSize = 24;
        QString fontSizeText = QStringLiteral("24");
        bool bold = false;
        bool italic = false;
        bool underline = false;
        bool strikeOut = false;
        QColor pickerColor{255, 0, 255};
        QColor currentColor{255, 0, 255};
    };
    static KeptValues& keptValues();

    // installed: the font families to choose from (the application state's list).
    SubtitleDialog(const QList<FontData>& installed, OnCreate onCreate, QWidget* parent);
    ~SubtitleDialog() override;

    // The values Create would hand over now.
    SubtitleTemplate currentTemplate() const;
    bool isEditingLabel() const { return editing_; }
    // The colour picker's change handler: the colour being picked.
    void changeColor(const QColor& color);
    // Opens the colour picker at the last picked colour (the colour button's press).
    SubtitleColorPicker* showColorPicker();

    DialogTitleBar* titleBar() const { return titleBar_; }
    QWidget* labelRow() const { return labelRow_; }
    CustomCheckBox* labelCheckBox() const { return labelCheck_; }
    // Exists while editing.
    QLineEdit* labelField() const;
    // The grey box shown while not editing.
    QLabel* labelView() const;
    SystemFontSelector* fontSelector() const { return fontSelector_; }
    CoustomDropDownMenu<QString>* sizeBox() const { return sizeBox_; }
    SelectableButton* styleButton(Style style) const;
    QAbstractButton* colorButton() const { return colorButton_; }
    QWidget* preview() const { return preview_; }
    QAbstractButton* createButton() const { return create_; }
    QAbstractButton* cancelButton() const { return cancel_; }
    SubtitleColorPicker* colorPicker() const;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void buildLabelRow();
    void buildFontRow(const QList<FontData>& installed);
    void buildStyleRow();
    void buildPreviewRow();
    void buildButtons();
    void startEditing();
    void stopEditing();
    void toggle(Style style);
    void onSelectFontFamily(const QString& family);
    void onSelectSize(const QString& text);
    // Brings every shown value in line with the kept values and fits the dialog's height to its content.
    void refresh();
    void create();

    OnCreate onCreate_;
    bool editing_ = false;
    QString label_;  // the label of this opening
    DialogTitleBar* titleBar_ = nullptr;
    QWidget* labelRow_ = nullptr;
    CustomCheckBox* labelCheck_ = nullptr;
    QPointer<QLineEdit> labelField_;
    QPointer<QLabel> labelView_;
    SystemFontSelector* fontSelector_ = nullptr;
    CoustomDropDownMenu<QString>* sizeBox_ = nullptr;
    QList<SelectableButton*> styleButtons_;  // in Style order
    QAbstractButton* colorButton_ = nullptr;
    QWidget* preview_ = nullptr;
    QAbstractButton* create_ = nullptr;
    QAbstractButton* cancel_ = nullptr;
    QPointer<SubtitleColorPicker> picker_;
};

}  // namespace cutloom

#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

#include "font_menu_row_painter.h"
#include "ui/view_model/font_data.h"
#include "ui/widget/parts/coustom_drop_down_menu.h"

namespace cutloom {

// The drop-down from which the subtitle panel and the subtitle template dialog choose a font family. It is
// given the installed families (the application state's list, AppModel's fonts) and shows them sorted by
// name in plain UTF-16 code-unit order (upper case before lower case), each row in the family's own face with
// a sample of its characters (FontMenuRowPainter). The closed box (28 px high, grey border) shows the
// family's name.
//
// When the selected family is not installed and the list is not empty, the selector shows the first family
// and reports it through familyChosen at once (queued, after the constructor or setSelectedFamily() has
// returned, so the owner has connected). Choosing a row reports its family. GUI thread only.
class SystemFontSelector : public QWidget {
    Q_OBJECT

  public:
    struct Options {
        int width = 200;       // of the closed box
        int menuHeight = 240;  // of the scrolling list
    };

    SystemFontSelector(QList<FontData> installed, std::optional<QString> selected, Options options,
                       QWidget* parent = nullptr);
    SystemFontSelector(QList<FontData> installed, std::optional<QString> selected, QWidget* parent = nullptr);

    // Shows another selected family (the owner's value after a choice or an undo); a family that is not
    // installed is replaced by the first as at construction.
    void setSelectedFamily(std::optional<QString> selected);
    // The family the box shows; none only when no family is installed.
    std::optional<QString> shownFamily() const;

    // The installed families as sorted.
    const QList<FontData>& fonts() const { return fonts_; }
    CoustomDropDownMenu<FontData>* menu() const { return menu_; }
    const FontMenuRowPainter& rowPainter() const { return rowPainter_; }

  signals:
    void familyChosen(const QString& family);

  private:
    QList<FontData> fonts_;
    FontMenuRowPainter rowPainter_;
    CoustomDropDownMenu<FontData>* menu_ = nullptr;
};

}  // namespace cutloom

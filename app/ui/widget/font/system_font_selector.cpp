/*
 * Sorts the installed fonts once, gives the drop-down menu a copy and ties the menu's callbacks to
 * the row painter and to familyChosen. setSelectedFamily() sets the shown value from outside and
 * serves the constructor too; it searches the sorted list, so its fallback is the menu's first
 * row. A row chosen in the menu reports its family name through the signal.
 */
#include "system_font_selector.h"

#include <QHBoxLayout>
#include <QMetaObject>

#include <algorithm>

namespace cutloom {
namespace {

constexpr int kBoxHeight = 28;
constexpr int kMenuWidth = 300;
constexpr int kItemHeight = 24;
constexpr QRgb kBorder = 0xff999999;  // (153, 153, 153)

}  // namespace

SystemFontSelector::SystemFontSelector(QList<FontData> installed, std::optional<QString> selected,
                                       QWidget* parent)
    : SystemFontSelector(std::move(installed), std::move(selected), Options{}, parent) {}

SystemFontSelector::SystemFontSelector(QList<FontData> installed, std::optional<QString> selected,
                                       Options options, QWidget* parent)
    : QWidget(parent), fonts_(std::move(installed)) {
    // QString's < compares UTF-16 code units, never the locale's collation.
    std::stable_sort(fonts_.begin(), fonts_.end(),
                     [](const FontData& a, const FontData& b) { return a.familyName < b.familyName; });

    CoustomDropDownMenu<FontData>::Options menu;
    menu.geometry = {QSize(options.width, kBoxHeight), options.menuHeight, kMenuWidth};
    menu.items = fonts_;
    menu.itemHeight = kItemHeight;
    menu.borderColor = QColor::fromRgba(kBorder);
    menu.textOf = [](const FontData& font) { return font.familyName; };
    menu.paintItem = [this](QPainter& painter, const QRect& row, const FontData& font, bool hovered) {
        rowPainter_.paint(painter, row, font, hovered);
    };
    menu.onChange = [this](const FontData& font) { emit familyChosen(font.familyName); };
    menu_ = new CoustomDropDownMenu<FontData>(std::move(menu), this);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(menu_);
    setFocusProxy(menu_);
    // Comes last because it writes to menu_, which must exist by then.
    setSelectedFamily(std::move(selected));
}

void SystemFontSelector::setSelectedFamily(std::optional<QString> selected) {
    std::optional<FontData> shown;
    if (selected) {
        // The match is exact, including upper and lower case.
        const auto found = std::find_if(fonts_.begin(), fonts_.end(),
                                        [&](const FontData& font) { return font.familyName == *selected; });
        if (found != fonts_.end()) shown = *found;
    }
    // With Arial and Noto installed, a request for Foo, or for no family, shows Arial and queues
    // its name. An empty list leaves shown without a value and reports nothing.
    if (!shown && !fonts_.isEmpty()) {
        shown = fonts_.first();
        const QString first = shown->familyName;
        // The name is captured by value, and the queued call is dropped if the selector is
        // destroyed first.
        QMetaObject::invokeMethod(
            this, [this, first] { emit familyChosen(first); }, Qt::QueuedConnection);
    }
    menu_->setValue(shown);
}

std::optional<QString> SystemFontSelector::shownFamily() const {
    const auto& value = menu_->value();
    return value ? std::optional<QString>(value->familyName) : std::nullopt;
}

}  // namespace cutloom

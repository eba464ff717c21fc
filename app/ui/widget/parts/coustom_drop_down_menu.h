#pragma once

#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

#include "coustom_drop_down_menu_base.h"

namespace cutloom {

// A framed box showing the current value's text and a down arrow, which opens a list of the items below it
// (transition type and alignment, export sizes and formats, subtitle fonts and font sizes). Each row is
// menuWidth x itemHeight, painted by the owner with its hovered state; a chosen row is handed to onChange and
// the list closes. With a menu height the list is a scrolling box of that height, opened scrolled to the
// current value. The box does not change its value by itself: the owner answers onChange with setValue().
//
//   CoustomDropDownMenu<QString>::Options options;
//   options.geometry = {QSize(94, 28), 240, std::nullopt};
//   options.value = QStringLiteral("24");
//   options.items = fontSizes();
//   options.paintItem = [](QPainter& p, const QRect& row, const QString& item, bool hovered) { ... };
//   options.onChange = [this](const QString& size) { ... };
//   auto* sizes = new CoustomDropDownMenu<QString>(std::move(options), parent);
//
// Items are compared with == to find the current value. GUI thread only.
template <typename T>
class CoustomDropDownMenu : public CoustomDropDownMenuBase {
  public:
    using ItemPainter = std::function<void(QPainter& painter, const QRect& row, const T& item, bool hovered)>;

    struct Options {
        std::function<void(const T&)> onChange;
        Geometry geometry;
        std::optional<T> value;
        QList<T> items;
        int itemHeight = 24;
        ItemPainter paintItem;
        bool enabled = true;
        QColor borderColor{153, 153, 153};  // while enabled
        // The value's text form on the box; QString and numbers have their own.
        std::function<QString(const T&)> textOf;
    };

    explicit CoustomDropDownMenu(Options options, QWidget* parent = nullptr)
        : CoustomDropDownMenuBase(options.geometry, options.borderColor, parent),
          options_(std::move(options)) {
        setEnabled(options_.enabled);
    }

    const std::optional<T>& value() const { return options_.value; }
    void setValue(std::optional<T> value) {
        options_.value = std::move(value);
        update();
    }
    const QList<T>& items() const { return options_.items; }
    // New items close an open list.
    void setItems(QList<T> items) {
        closeList();
        options_.items = std::move(items);
        update();
    }
    void setOnChange(std::function<void(const T&)> onChange) { options_.onChange = std::move(onChange); }

    int currentIndex() const { return valueIndex(); }

  protected:
    int itemCount() const override { return static_cast<int>(options_.items.size()); }
    int itemHeight() const override { return options_.itemHeight; }

    QString valueText() const override {
        if (!options_.value) return {};
        if (options_.textOf) return options_.textOf(*options_.value);
        if constexpr (std::is_convertible_v<T, QString>) {
            return QString(*options_.value);
        } else if constexpr (std::is_arithmetic_v<T>) {
            return QString::number(*options_.value);
        } else {
            return {};
        }
    }

    int valueIndex() const override {
        if (!options_.value) return -1;
        return static_cast<int>(options_.items.indexOf(*options_.value));
    }

    void paintItem(QPainter& painter, const QRect& row, int index, bool hovered) const override {
        if (options_.paintItem && index < itemCount())
            options_.paintItem(painter, row, options_.items[index], hovered);
    }

    void choose(int index) override {
        if (!options_.onChange || index >= itemCount()) return;
        // Copies: the owner's function may replace the items or delete this box.
        const auto onChange = options_.onChange;
        const T item = options_.items[index];
        onChange(item);
    }

  private:
    Options options_;
};

}  // namespace cutloom

#pragma once

#include <QList>
#include <QSize>

#include <functional>
#include <utility>

#include "custom_combo_box_base.h"

namespace cutloom {

// A pop-up chooser whose closed face the owner paints entirely (the create-project dialog's size chooser,
// the settings dialog's language chooser, the material page's kind filter). Its list shows one row per item,
// in order, each as wide as the face and itemHeight high, painted by the owner with its hovered state; a
// chosen row is handed to onChange and the list closes. Without onChange the box never opens.
//
//   CustomComboBox<int>::Options options;
//   options.paintFace = [](QPainter& p, const QRect& face, bool highlighted) { ... };
//   options.items = {0, 1, 2};
//   options.paintItem = [](QPainter& p, const QRect& row, const int& item, bool hovered) { ... };
//   options.onChange = [this](const int& item) { ... };
//   auto* box = new CustomComboBox<int>(std::move(options), parent);
//
// The item type needs copying only. GUI thread only.
template <typename T>
class CustomComboBox : public CustomComboBoxBase {
  public:
    using FacePainter = std::function<void(QPainter& painter, const QRect& face, bool highlighted)>;
    using ItemPainter = std::function<void(QPainter& painter, const QRect& row, const T& item, bool hovered)>;

    struct Options {
        FacePainter paintFace;
        QList<T> items;
        int itemHeight = 28;
        ItemPainter paintItem;
        std::function<void(const T&)> onChange;  // none: the box never opens
        QSize faceSize{120, 28};                 // the size the box asks its layout for
    };

    explicit CustomComboBox(Options options, QWidget* parent = nullptr)
        : CustomComboBoxBase(parent), options_(std::move(options)) {}

    const QList<T>& items() const { return options_.items; }
    // New items close an open list.
    void setItems(QList<T> items) {
        closeList();
        options_.items = std::move(items);
    }
    void setOnChange(std::function<void(const T&)> onChange) { options_.onChange = std::move(onChange); }

    QSize sizeHint() const override { return options_.faceSize; }

  protected:
    int itemCount() const override { return static_cast<int>(options_.items.size()); }
    int itemHeight() const override { return options_.itemHeight; }
    bool canChoose() const override { return static_cast<bool>(options_.onChange); }

    void paintFace(QPainter& painter, const QRect& face, bool highlighted) const override {
        if (options_.paintFace) options_.paintFace(painter, face, highlighted);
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

#pragma once

#include <memory>
#include <utility>

#include "drawable/edit_slice.h"
#include "drawable/item_limits.h"
#include "nimbic/geometry.h"
#include "nimbic/gs_item.h"
#include "undo/change.h"

namespace cutloom {

// One geometry value of a slice's scene item (preview drag, resize and rotate, the panels), set on the item
// the slice holds; a slice without an item changes nothing. The preview draws the item's new geometry with
// its next frame. Sizes and positions are set within ItemLimits, whatever asked for them, so the project
// file always takes them.
template <typename Value, auto Setter>
class ItemPropertyChange : public Change {
  public:
    ItemPropertyChange(std::shared_ptr<EditSlice> slice, Value before, Value after)
        : slice_(std::move(slice)), before_(before), after_(after) {}

    void execute() override { apply(after_); }
    void undo() override { apply(before_); }

    const Value& before() const { return before_; }
    const Value& after() const { return after_; }

  private:
    static nimbic::Size bounded(const nimbic::Size& value) { return ItemLimits::size(value); }
    static nimbic::Offset bounded(const nimbic::Offset& value) { return ItemLimits::position(value); }
    static double bounded(double value) { return value; }

    void apply(const Value& value) const {
        if (const nimbic::GsItem* item = slice_->gsItem()) (item->*Setter)(bounded(value));
    }

    std::shared_ptr<EditSlice> slice_;
    Value before_;
    Value after_;
};

// The item's centre, in scene pixels from the scene's centre.
using PositionChange = ItemPropertyChange<nimbic::Offset, &nimbic::GsItem::setPos>;
using SizeChange = ItemPropertyChange<nimbic::Size, &nimbic::GsItem::setSize>;
// Radians.
using RotateChange = ItemPropertyChange<double, &nimbic::GsItem::setRotation>;

}  // namespace cutloom

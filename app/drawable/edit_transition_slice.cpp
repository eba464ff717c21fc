#include "drawable/edit_transition_slice.h"

#include <cmath>

#include "drawable/edit_graphics_slice.h"
#include "nimbic/gs_item.h"
#include "nimbic/gs_texture.h"

namespace cutloom {

namespace {

std::uint32_t wholePixels(double side) {
    return side > 0 ? static_cast<std::uint32_t>(std::lround(side)) : 0;
}

// The z a new transition item takes from a linked slice: the slice's item's, 0 when it has none.
std::int32_t zOf(const EditSlice& slice) {
    const nimbic::GsItem* item = slice.gsItem();
    return item ? item->z() : 0;
}

}  // namespace

EditTransitionSlice::EditTransitionSlice(std::int64_t duration, std::int64_t start, const QString& shader,
                                         nimbic::Size sceneSize, const std::shared_ptr<EditSlice>& leftSlice,
                                         const std::shared_ptr<EditSlice>& rightSlice)
    : EditSlice(duration, start),
      shader_(shader),
      sceneSize_(sceneSize),
      leftFiler_(nimbic::GsFilter::create(wholePixels(sceneSize.width), wholePixels(sceneSize.height))),
      rightFiler_(nimbic::GsFilter::create(wholePixels(sceneSize.width), wholePixels(sceneSize.height))) {
    constantBuffer_.emplace(nimbic::GsConstantBuffer::create(kConstantDataSize));
    nimbic::GsItem item = nimbic::GsItem::create(sceneSize.width, sceneSize.height);
    item.setVisible(false);
    item.setSelectable(false);
    item.setHoverable(false);
    item.setConstantBuffer(*constantBuffer_);
    {
        // The wrappers' references go at the end of the block; the item keeps its own.
        const std::optional<nimbic::GsTexture> left = leftFiler_.outputTexture();
        const std::optional<nimbic::GsTexture> right = rightFiler_.outputTexture();
        item.setTexture(left ? &*left : nullptr, right ? &*right : nullptr);
    }
    item.setShader(shader_.toStdString());
    if (leftSlice)
        item.setZ(zOf(*leftSlice));
    else if (rightSlice)
        item.setZ(zOf(*rightSlice));
    setGsItem(std::move(item));  // a transition's item keeps the z set here
    link(Side::Left, leftSlice);
    link(Side::Right, rightSlice);
}

EditTransitionSlice::~EditTransitionSlice() {
    unlink(Side::Left, left_.lock().get());
    unlink(Side::Right, right_.lock().get());
}

void EditTransitionSlice::unlink(Side side, EditSlice* slice) {
    auto* visual = dynamic_cast<EditGraphicsSlice*>(slice);
    if (!visual) return;
    EditTransitionSlice*& backLink = side == Side::Left ? visual->endTransition_ : visual->startTransition_;
    // Only its own link: another transition may have taken the slice meanwhile.
    if (backLink == this) backLink = nullptr;
}

void EditTransitionSlice::link(Side side, const std::shared_ptr<EditSlice>& slice) {
    std::weak_ptr<EditSlice>& held = side == Side::Left ? left_ : right_;
    const std::shared_ptr<EditSlice> current = held.lock();
    if (current != slice) unlink(side, current.get());
    held = slice;
    if (auto* visual = dynamic_cast<EditGraphicsSlice*>(slice.get()))
        (side == Side::Left ? visual->endTransition_ : visual->startTransition_) = this;
    const nimbic::GsFilter& filter = side == Side::Left ? leftFiler() : rightFiler();
    filter.setGsItem(slice ? slice->gsItem() : nullptr);
}

void EditTransitionSlice::setLeftSlice(const std::shared_ptr<EditSlice>& slice) {
    link(Side::Left, slice);
}

void EditTransitionSlice::setRightSlice(const std::shared_ptr<EditSlice>& slice) {
    link(Side::Right, slice);
}

std::int64_t EditTransitionSlice::dTime() const {
    const std::shared_ptr<EditSlice> left = leftSlice();
    const std::shared_ptr<EditSlice> right = rightSlice();
    if (!left || !right) return 0;
    return right->start() - left->end();
}

std::int64_t EditTransitionSlice::visibleEnd() const {
    return end() + dTime();
}

embedder::Task<void> EditTransitionSlice::readFrame(std::int64_t /*time*/) {
    co_return;
}

void EditTransitionSlice::updateGraphicsVisible(std::int64_t time) {
    if (const nimbic::GsItem* item = gsItem()) item->setVisible(isVisibleAt(time));
    updateFilterAndProgress(time);
    // Its slices draw themselves exactly while it does not show: they follow every change at once, whoever
    // made it (a removal, its undo, the cursor), not only at their own next visit.
    for (const std::shared_ptr<EditSlice>& slice : {leftSlice(), rightSlice()})
        if (const auto* visual = dynamic_cast<const EditGraphicsSlice*>(slice.get()))
            visual->drawUnlessTransitionShows();
}

EditTransitionSlice::TransitionConstantData EditTransitionSlice::constantDataAt(std::int64_t time) const {
    // A transition of no length has nothing to run through: it shows its end.
    const double progress =
        duration() > 0 ? static_cast<double>(time - start()) / static_cast<double>(duration()) : 1.0;
    const double aspect = sceneSize_.height > 0 ? sceneSize_.width / sceneSize_.height : 0.0;
    return {static_cast<float>(progress), static_cast<float>(aspect)};
}

void EditTransitionSlice::updateFilterAndProgress(std::int64_t time) {
    const nimbic::GsItem* item = gsItem();
    if (!item || !item->isVisible()) {
        if (filtersAttached_) {
            leftFiler_.detach();
            rightFiler_.detach();
            filtersAttached_ = false;
        }
        return;
    }
    if (!filtersAttached_) {
        leftFiler_.attach();
        rightFiler_.attach();
        filtersAttached_ = true;
    }
    const TransitionConstantData data = constantDataAt(time);
    static_assert(sizeof(TransitionConstantData) == 8);
    constantBuffer_->update(nimbic::Address(&data), sizeof(TransitionConstantData));
}

void EditTransitionSlice::setShader(const QString& shader) {
    shader_ = shader;
    if (const nimbic::GsItem* item = gsItem()) item->setShader(shader.toStdString());
}

}  // namespace cutloom

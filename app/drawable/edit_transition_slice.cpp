#include "drawable/edit_transition_slice.h"

namespace cutloom {

EditTransitionSlice::EditTransitionSlice(std::int64_t duration, std::int64_t start, const QString& shader,
                                         nimbic::Size sceneSize, const std::shared_ptr<EditSlice>& leftSlice,
                                         const std::shared_ptr<EditSlice>& rightSlice)
    : EditSlice(duration, start),
      shader_(shader),
      sceneSize_(sceneSize),
      left_(leftSlice),
      right_(rightSlice) {}

void EditTransitionSlice::setLeftSlice(const std::shared_ptr<EditSlice>& slice) {
    left_ = slice;
}

void EditTransitionSlice::setRightSlice(const std::shared_ptr<EditSlice>& slice) {
    right_ = slice;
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
}

void EditTransitionSlice::setShader(const QString& shader) {
    shader_ = shader;
    if (const nimbic::GsItem* item = gsItem()) item->setShader(shader.toStdString());
}

}  // namespace cutloom

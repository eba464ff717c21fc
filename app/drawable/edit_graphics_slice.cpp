/*
 * Packs a slice's crop, opacity and colour adjustments into the record its pixel program reads,
 * and puts decoded pictures on its item. A look setter stores its value, rewrites the buffers and
 * chooses again between the program and its plain variant; showPicture makes the same choice for
 * each new picture it accepts. A kind calls initConstantBuffer before adoptItem, since an item
 * gets the buffer only if it exists by then. The links to the transitions decide whether the item
 * draws itself.
 */
#include "drawable/edit_graphics_slice.h"

#include "drawable/edit_transition_slice.h"
#include "nimbic/gs_item.h"
#include "nimbic/gs_texture.h"

namespace cutloom {

namespace {

constexpr std::uint32_t kConstantDataBytes = sizeof(EditGraphicsSlice::ConstantData);
// Stops the build if the record's size changes, since the shader block has fixed offsets and the
// buffers hold only 64 bytes.
static_assert(kConstantDataBytes == 56);

bool isSliceProgram(const std::string& program) {
    return program == "rgba_crop" || program == "i420_bt709" || program == "bgra_crop";
}

std::string plainVariant(const std::string& program) {
    return program + "_plain";
}

// lock() gives null once the last owner has let go, so a transition being destroyed is never
// handed out.
std::shared_ptr<EditTransitionSlice> shared(EditTransitionSlice* transition) {
    if (!transition) return nullptr;
    return std::static_pointer_cast<EditTransitionSlice>(transition->weak_from_this().lock());
}

}  // namespace

EditGraphicsSlice::EditGraphicsSlice(std::int64_t duration, std::int64_t start)
    : EditSlice(duration, start) {}

EditGraphicsSlice::~EditGraphicsSlice() = default;

// Calls the pure virtual originSize(), so it must run from the kind's constructor, after its size
// fields are set, and not from this class's.
void EditGraphicsSlice::initConstantBuffer() {
    const nimbic::Size origin = originSize();
    cropRect_ = QRectF(0, 0, origin.width, origin.height);
    constantBuffer_.emplace(nimbic::GsConstantBuffer::create(kConstantDataSize));
    updateConstantBuffer();
}

// The order is the shader's layout. Opacity is turned round: translucent 255 gives 0, 51 gives
// 0.8. Contrast 25 gives 0.5 but brightness 25 gives 0.25, as its divisor is 100.
EditGraphicsSlice::ConstantData EditGraphicsSlice::constantData() const {
    const nimbic::Size origin = originSize();
    return {static_cast<float>(origin.width),
            static_cast<float>(origin.height),
            static_cast<float>(cropRect_.left()),
            static_cast<float>(cropRect_.top()),
            static_cast<float>(cropRect_.width()),
            static_cast<float>(cropRect_.height()),
            static_cast<float>((255 - translucent_) / 255.0),
            static_cast<float>(contrast_ / 50.0),
            static_cast<float>(brightness_ / 100.0),
            static_cast<float>(highlight_ / 50.0),
            static_cast<float>(hue_ / 50.0),
            static_cast<float>(temperature_ / 50.0),
            static_cast<float>(saturation_ / 50.0),
            static_cast<float>(mediaRotation_)};
}

EditGraphicsSlice::ConstantData EditGraphicsSlice::cropPreviewConstantData() const {
    const nimbic::Size origin = originSize();
    const auto width = static_cast<float>(origin.width);
    const auto height = static_cast<float>(origin.height);
    return {width, height, 0, 0, width, height, 0, 0, 0, 0, 0, 0, 0, static_cast<float>(mediaRotation_)};
}

void EditGraphicsSlice::updateConstantBuffer() const {
    if (constantBuffer_) {
        const ConstantData data = constantData();
        constantBuffer_->update(nimbic::Address(data.data()), kConstantDataBytes);
    }
    if (cropPreviewConstantBuffer_) {
        const ConstantData data = cropPreviewConstantData();
        cropPreviewConstantBuffer_->update(nimbic::Address(data.data()), kConstantDataBytes);
    }
}

// Only stores the value: the buffers carry it from the next updateConstantBuffer() on.
void EditGraphicsSlice::setMediaRotation(double radians) {
    mediaRotation_ = radians;
}

void EditGraphicsSlice::adoptItem(nimbic::GsItem item) {
    if (constantBuffer_) item.setConstantBuffer(*constantBuffer_);
    setGsItem(std::move(item));
}

void EditGraphicsSlice::setCropRect(const QRectF& rect) {
    cropRect_ = rect;
    if (const nimbic::GsItem* item = gsItem()) item->cropSize({rect.width(), rect.height()});
    updateConstantBuffer();
}

// Both buffers take the new look, and the item's program follows whether it is adjusted.
void EditGraphicsSlice::lookChanged() {
    updateConstantBuffer();
    // program_ is empty until the first showProgram, so a shader a kind set on the item directly
    // is left alone until then.
    if (const nimbic::GsItem* item = gsItem(); item && !program_.empty()) showProgram(*item, program_);
}

void EditGraphicsSlice::setLookValue(int& field, int value) {
    field = value;
    lookChanged();
}

// Opacity does not count: a slice that is only faded keeps the plain variant.
bool EditGraphicsSlice::adjusted() const {
    return contrast_ != 0 || brightness_ != 0 || highlight_ != 0 || hue_ != 0 || temperature_ != 0 ||
           saturation_ != 0;
}

void EditGraphicsSlice::showProgram(const nimbic::GsItem& item, const std::string& program) const {
    // The preview item is told apart by address. Its program is not remembered, so program_ stays
    // that of the slice's own item.
    const bool preview = &item == cropPreviewItem_.get();
    if (!preview) program_ = program;
    const bool plain = isSliceProgram(program) && (preview || !adjusted());
    item.setShader(plain ? plainVariant(program) : program);
}

EditGraphicsSlice::Look EditGraphicsSlice::look() const {
    return {translucent_, {contrast_, brightness_, highlight_, hue_, temperature_, saturation_}};
}

void EditGraphicsSlice::setLook(const Look& look) {
    translucent_ = look.translucent;
    contrast_ = look.adjustments[0];
    brightness_ = look.adjustments[1];
    highlight_ = look.adjustments[2];
    hue_ = look.adjustments[3];
    temperature_ = look.adjustments[4];
    saturation_ = look.adjustments[5];
    lookChanged();
}

void EditGraphicsSlice::setTranslucent(int value) {
    setLookValue(translucent_, value);
}

void EditGraphicsSlice::setContrast(int value) {
    setLookValue(contrast_, value);
}

void EditGraphicsSlice::setBrightness(int value) {
    setLookValue(brightness_, value);
}

void EditGraphicsSlice::setHighlight(int value) {
    setLookValue(highlight_, value);
}

void EditGraphicsSlice::setHue(int value) {
    setLookValue(hue_, value);
}

void EditGraphicsSlice::setTemperature(int value) {
    setLookValue(temperature_, value);
}

void EditGraphicsSlice::setSaturation(int value) {
    setLookValue(saturation_, value);
}

void EditGraphicsSlice::setCropPreviewItem(std::shared_ptr<const nimbic::GsItem> item) {
    if (item && constantBuffer_) {
        // Filled here because updateConstantBuffer() skips a buffer that does not exist yet; once
        // made it is kept for later preview items.
        if (!cropPreviewConstantBuffer_) {
            cropPreviewConstantBuffer_.emplace(nimbic::GsConstantBuffer::create(kConstantDataSize));
            const ConstantData data = cropPreviewConstantData();
            cropPreviewConstantBuffer_->update(nimbic::Address(data.data()), kConstantDataBytes);
        }
        item->setConstantBuffer(*cropPreviewConstantBuffer_);
    }
    cropPreviewItem_ = std::move(item);
    // The next refresh puts the current picture on the preview item, wherever the cursor is.
    if (cropPreviewItem_) requestRefresh();
}

std::shared_ptr<EditTransitionSlice> EditGraphicsSlice::startTransition() const {
    return shared(startTransition_);
}

std::shared_ptr<EditTransitionSlice> EditGraphicsSlice::endTransition() const {
    return shared(endTransition_);
}

bool EditGraphicsSlice::insideTransition(std::int64_t time) const {
    return (startTransition_ && startTransition_->isVisibleAt(time)) ||
           (endTransition_ && endTransition_->isVisibleAt(time));
}

bool EditGraphicsSlice::updateVisibilityBesideTransitions(std::int64_t time) {
    // The base class is named outright: a kind's override calls this method, so a virtual call
    // would recurse without end.
    EditSlice::updateGraphicsVisible(time);
    return drawUnlessTransitionShows();
}

bool EditGraphicsSlice::drawUnlessTransitionShows() const {
    const nimbic::GsItem* item = gsItem();
    if (!item) return false;
    const auto showing = [](const EditTransitionSlice* transition) {
        // A missing transition, or one without an item, counts as not showing.
        const nimbic::GsItem* own = transition ? transition->gsItem() : nullptr;
        return own && own->isVisible();
    };
    const bool transitionShows = showing(startTransition_) || showing(endTransition_);
    // Drawing is switched back on here too, or the item would stay undrawn after the transition
    // has gone.
    if (transitionShows)
        item->disableDraw();
    else
        item->enableDraw();
    return transitionShows;
}

void EditGraphicsSlice::clearTextures() const {
    if (const nimbic::GsItem* item = gsItem()) item->setTexture(nullptr);
}

bool EditGraphicsSlice::showPicture(std::uint64_t read, const nimbic::GsTexture* texture0,
                                    const nimbic::GsTexture* texture1, const nimbic::GsTexture* texture2,
                                    const char* shader) {
    // Example: reads 4 and 5 begin and 5 arrives first, so shownRead_ is 5 and 4 is dropped.
    // Numbers begin at 1 and shownRead_ at 0, so the first picture passes.
    if (read <= shownRead_) return false;
    shownRead_ = read;
    for (const nimbic::GsItem* item : {gsItem(), cropPreviewItem_.get()}) {
        if (!item) continue;
        item->setTexture(texture0, texture1, texture2);
        showProgram(*item, shader);
    }
    // Also true when there was no item to put the picture on.
    return true;
}

void EditGraphicsSlice::copyItemGeometryFrom(const EditGraphicsSlice& source) const {
    const nimbic::GsItem* from = source.gsItem();
    const nimbic::GsItem* to = gsItem();
    if (!from || !to) return;
    to->setPos(from->pos());
    to->setSize(from->size());
    to->setKeepAspect(from->isKeepAspect());
    to->setRotation(from->rotation());
}

// The setters also bring this slice's item and buffers up to date, so the item should exist before
// the call or it misses the crop size. The media rotation is not copied.
void EditGraphicsSlice::copyLookFrom(const EditGraphicsSlice& source) {
    setCropRect(source.cropRect_);
    setTranslucent(source.translucent_);
    setContrast(source.contrast_);
    setBrightness(source.brightness_);
    setHighlight(source.highlight_);
    setHue(source.hue_);
    setTemperature(source.temperature_);
    setSaturation(source.saturation_);
}

}  // namespace cutloom

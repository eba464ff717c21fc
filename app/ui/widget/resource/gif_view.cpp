/*
 * Hover state drives everything here: a change of it starts or tears down one of two players, and
 * painting only asks for the current image. For a GIF, QMovie advances its own frames; for a
 * Lottie file, each timer tick renders the next frame into frame_. Both paths end in update(), so
 * drawing to the widget stays in paintEvent. The cover fills in whenever the running player has no
 * picture yet.
 */
#include "ui/widget/resource/gif_view.h"

#include <QMovie>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include <rlottie.h>

namespace cutloom {
namespace {

constexpr int kSideMargin = 8;
constexpr int kTopMargin = 2;

// The picture scaled to fit the box, centred in it.
QRect fitted(QSize picture, const QRect& box) {
    if (picture.isEmpty()) return {};
    const QSize size = picture.scaled(box.size(), Qt::KeepAspectRatio);
    // A 200x100 picture in an 84x96 box at (8, 2) scales to 84x42 and lands at (8, 29).
    return QRect(box.left() + (box.width() - size.width()) / 2,
                 box.top() + (box.height() - size.height()) / 2, size.width(), size.height());
}

}  // namespace

GifView::GifView(const QString& animationPath, const QString& coverPath, QWidget* parent)
    : QWidget(parent), animationPath_(animationPath), cover_(coverPath) {
    setAttribute(Qt::WA_Hover);
    lottieTimer_.setTimerType(Qt::PreciseTimer);
    connect(&lottieTimer_, &QTimer::timeout, this, &GifView::showLottieFrame);
}

GifView::~GifView() = default;

QRect GifView::contentRect() const {
    return rect().adjusted(kSideMargin, kTopMargin, -kSideMargin, -kTopMargin);
}

bool GifView::isPlaying() const {
    return (movie_ != nullptr && movie_->state() == QMovie::Running) || lottieTimer_.isActive();
}

QImage GifView::currentImage() const {
    if (!hovered_) return cover_;
    if (movie_ != nullptr) {
        const QImage image = movie_->currentImage();
        return image.isNull() ? cover_ : image;
    }
    return frame_.isNull() ? cover_ : frame_;
}

void GifView::setHovered(bool hovered) {
    // A repeated call with the same state must not restart a running animation.
    if (hovered_ == hovered) return;
    hovered_ = hovered;
    if (hovered_)
        play();
    else
        stop();
    update();
}

void GifView::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    setHovered(true);
}

void GifView::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    setHovered(false);
}

void GifView::play() {
    // Clearing both players first keeps at most one of movie_ and lottie_ set.
    stop();
    framesShown_ = 0;
    if (animationPath_.endsWith(QStringLiteral(".json"))) {
        lottie_ = rlottie::Animation::loadFromFile(animationPath_.toStdString(), false);
        if (!lottie_ || lottie_->totalFrame() == 0) {
            lottie_.reset();
            return;
        }
        lottieFrame_ = 0;
        const double rate = lottie_->frameRate() > 0 ? lottie_->frameRate() : 30;
        // 60 frames a second gives 17 ms. The floor of 1 matters because a zero interval would
        // fire on every pass of the event loop.
        lottieTimer_.start(std::max(1, static_cast<int>(std::lround(1000 / rate))));
        showLottieFrame();
        return;
    }
    movie_ = new QMovie(animationPath_, QByteArray(), this);
    if (!movie_->isValid()) {
        delete movie_;
        movie_ = nullptr;
        return;
    }
    movie_->setCacheMode(QMovie::CacheAll);
    connect(movie_, &QMovie::frameChanged, this, [this] {
        ++framesShown_;
        update();
    });
    // Looped whatever loop count the file asks for.
    connect(movie_, &QMovie::finished, movie_, &QMovie::start);
    movie_->start();
}

void GifView::stop() {
    lottieTimer_.stop();
    lottie_.reset();
    // Without this, the next hover could briefly show the last frame of the previous run.
    frame_ = QImage();
    delete movie_;
    movie_ = nullptr;
}

void GifView::showLottieFrame() {
    if (!lottie_) return;
    std::size_t width = 0;
    std::size_t height = 0;
    lottie_->size(width, height);
    const QRect target = fitted(QSize(static_cast<int>(width), static_cast<int>(height)), contentRect());
    // With no room to draw, the frame number stays put while the timer runs on, so playback begins
    // once the widget has a size.
    if (target.isEmpty()) return;
    const qreal ratio = devicePixelRatioF();
    // Rendered in device pixels for sharpness: an 84x42 target at ratio 1.5 makes a 126x63 image.
    QImage image(target.size() * ratio, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // The surface borrows the image's pixels, so the image must outlive the synchronous render.
    rlottie::Surface surface(
        reinterpret_cast<std::uint32_t*>(image.bits()), static_cast<std::size_t>(image.width()),
        static_cast<std::size_t>(image.height()), static_cast<std::size_t>(image.bytesPerLine()));
    lottie_->renderSync(lottieFrame_, surface);
    // Set after rendering, so that paintEvent gets the logical size, 84x42 again, from the larger
    // image.
    image.setDevicePixelRatio(ratio);
    frame_ = image;
    lottieFrame_ = (lottieFrame_ + 1) % std::max<std::size_t>(1, lottie_->totalFrame());
    ++framesShown_;
    update();
}

void GifView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QImage image = currentImage();
    if (image.isNull()) return;
    const QSize logical = image.deviceIndependentSize().toSize();
    painter.drawImage(fitted(logical, contentRect()), image);
}

}  // namespace cutloom

#pragma once

#include <memory>

#include <QImage>
#include <QPointer>
#include <QTimer>
#include <QWidget>

class QMovie;

namespace rlottie {
class Animation;
}

namespace cutloom {

// One sticker tile's picture: the still cover while the pointer is away; while it is over the view, the
// animation from its first frame, looped: a ".json" file as a Lottie animation (drawn by rlottie on a timer
// at the animation's frame rate), any other file as an animated GIF (the cover shows until its frames
// load). Leaving and entering again restarts it. Scaled to fit, 8 px from the sides and 2 px from the top
// and bottom. A file that does not load shows the cover; a cover that does not load shows nothing. GUI
// thread only.
class GifView : public QWidget {
    Q_OBJECT

  public:
    GifView(const QString& animationPath, const QString& coverPath, QWidget* parent = nullptr);
    ~GifView() override;

    bool isHovered() const { return hovered_; }
    bool isPlaying() const;
    // The picture shown now (the cover, or the current frame).
    QImage currentImage() const;
    const QImage& cover() const { return cover_; }
    // Number of frames shown since the last enter.
    int framesShown() const { return framesShown_; }
    QRect contentRect() const;

    // As the pointer does (tests drive these directly when no pointer moves).
    void setHovered(bool hovered);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

  private:
    void play();
    void stop();
    void showLottieFrame();

    QString animationPath_;
    QImage cover_;
    bool hovered_ = false;
    QMovie* movie_ = nullptr;  // owned (child) while a GIF plays
    std::unique_ptr<rlottie::Animation> lottie_;
    QTimer lottieTimer_;
    std::size_t lottieFrame_ = 0;
    QImage frame_;
    int framesShown_ = 0;
};

}  // namespace cutloom

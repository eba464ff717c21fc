#pragma once

#include <QWidget>

class QLabel;

namespace cutloom {

// The first screen, shown while the settings loader runs: a white page with the application's logo centred,
// a 20 px gap below it. GUI thread only.
class SplashScreen : public QWidget {
    Q_OBJECT

  public:
    static constexpr int kLogoSize = 50;  // UI pixels; the bundle's picture has twice as many
    static constexpr int kGapBelowLogo = 20;

    explicit SplashScreen(QWidget* parent = nullptr);

    QLabel* logo() const { return logo_; }

  private:
    QLabel* logo_ = nullptr;
};

}  // namespace cutloom

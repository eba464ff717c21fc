/*
 * Sets up the whole page in the constructor; nothing is changed or painted by hand afterwards.
 */
#include "ui/widget/splash_screen.h"

#include <QLabel>
#include <QPalette>
#include <QPixmap>
#include <QVBoxLayout>

#include "ui/widget/parts/control_painting.h"

namespace cutloom {

SplashScreen::SplashScreen(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("splashScreen"));
    QPalette page = palette();
    page.setColor(QPalette::Window, Qt::white);
    setPalette(page);
    setAutoFillBackground(true);

    logo_ = new QLabel(this);
    logo_->setObjectName(QStringLiteral("splashLogo"));
    logo_->setFixedSize(kLogoSize, kLogoSize);
    QPixmap picture = QPixmap::fromImage(loadControlPicture(QStringLiteral("assets/images/logo.ico")));
    if (!picture.isNull()) {
        // Scales through the pixel ratio, whatever the file's resolution: a picture 100 pixels
        // wide gets 100 / 50 = 2.0 and fills the 50-pixel label at full sharpness.
        picture.setDevicePixelRatio(static_cast<qreal>(picture.width()) / kLogoSize);
        logo_->setPixmap(picture);
    }

    // Equal stretches centre logo and gap together, so the logo sits about 10 px above the middle.
    auto* column = new QVBoxLayout(this);
    column->addStretch(1);
    column->addWidget(logo_, 0, Qt::AlignHCenter);
    column->addSpacing(kGapBelowLogo);
    column->addStretch(1);
}

}  // namespace cutloom

/*
 * Builds a fixed-size dialog once, in its constructor: a title bar and divider on top, then the
 * logo beside a framed box of text lines. Two local helpers fill the box: one makes a link and
 * records it, the other wraps labels in a row and records the row. The version and date labels are
 * kept as well, so that the accessors can hand them out. The texts aren't updated after
 * construction.
 */
#include "about_us_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "l10n.h"
#include "ui/widget/dialog/dialog_divider.h"
#include "ui/widget/dialog/link_label.h"
#include "ui/widget/dialog/project_links.h"
#include "ui/widget/parts/control_colors.h"
#include "ui/widget/parts/control_painting.h"
#include "ui/widget/parts/dialog_title_bar.h"

namespace cutloom {
namespace {

namespace colors = control_colors;

constexpr QSize kSize(560, 300);
constexpr int kTitleHeight = 30;
constexpr int kTextSize = 12;
constexpr int kLogoSize = 50;

class Logo final : public QWidget {
  public:
    // The picture is loaded once here, and each paint only draws it.
    explicit Logo(QWidget* parent)
        : QWidget(parent), picture_(loadControlPicture(QStringLiteral("assets/images/logo.ico"))) {
        setFixedSize(kLogoSize, kLogoSize);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        drawPicture(painter, rect(), picture_);
    }

  private:
    QImage picture_;
};

// The white box with a thin grey frame that holds the lines.
class TextBox final : public QWidget {
  public:
    using QWidget::QWidget;

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        painter.setPen(QColor::fromRgba(colors::kHairline));
        // QPainter outlines a rectangle one pixel past its width and height, so both shrink by
        // one: in a box 100 pixels wide the right edge falls on x 99, the last visible column.
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
};

QLabel* plain(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(controlFont(kTextSize));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor::fromRgba(colors::kInk));
    label->setPalette(palette);
    return label;
}

}  // namespace

AboutUsDialog::AboutUsDialog(QWidget* parent, const AppVersionInfo& info) : FramedDialog(kSize, parent) {
    const intl::S& s = intl::S::of(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);
    titleBar_ = new DialogTitleBar(s.aboutUs(), kTitleHeight, DialogTitleBar::CloseButton::Shown, this);
    connect(titleBar_, &DialogTitleBar::closeRequested, this, &AboutUsDialog::reject);
    column->addWidget(titleBar_);
    column->addWidget(new DialogDivider(this));

    auto* body = new QHBoxLayout;
    body->setContentsMargins(10, 20, 10, 20);
    body->setSpacing(10);
    body->addWidget(new Logo(this), 0, Qt::AlignTop);
    auto* box = new TextBox(this);
    body->addWidget(box, 1);
    column->addLayout(body, 1);

    auto* text = new QVBoxLayout(box);
    text->setContentsMargins(12, 0, 12, 0);
    text->setSpacing(0);
    // The parts arrive without a parent, and the row takes ownership of them. A stretch goes in
    // before each row and one more after the last, so the six rows share the spare height in seven
    // equal gaps.
    const auto addLine = [this, box, text](const QList<QWidget*>& parts) {
        auto* line = new QWidget(box);
        auto* row = new QHBoxLayout(line);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        for (QWidget* part : parts) {
            part->setParent(line);
            row->addWidget(part);
        }
        row->addStretch(1);
        text->addStretch(1);
        text->addWidget(line);
        lines_.append(line);
    };
    // Left without a parent until addLine puts it in a row, which then owns it; links_ only points
    // to it.
    const auto link = [this](const QString& label, const char* address) {
        auto* made = new LinkLabel(label, QUrl(QString::fromLatin1(address)), kTextSize);
        links_.append(made);
        return made;
    };

    addLine({plain(s.copyright(), nullptr), link(s.company(), project_links::kWebsite),
             plain(s.allRights(), nullptr)});
    addLine({plain(s.contactUs(), nullptr), link(s.website(), project_links::kWebsite)});
    addLine({plain(s.qqGroup(), nullptr)});
    // With version 0.1.0 and build 57 the inserted text is 0.1.0(build version:57).
    version_ = plain(s.currentVersion(info.versionText()), nullptr);
    addLine({version_});
    // An invalid build date gives an empty text, and the line still appears.
    date_ = plain(s.updateTime(info.dateText()), nullptr);
    addLine({date_});
    // The project has no other products: the last line leads to its help pages.
    addLine({plain(s.help() + QStringLiteral("："), nullptr),
             link(QString::fromLatin1(project_links::kHelp), project_links::kHelp)});
    text->addStretch(1);
}

}  // namespace cutloom

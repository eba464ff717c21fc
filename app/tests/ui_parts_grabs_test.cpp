// Every control drawn offscreen in the states that matter, saved as PNG files for looking over
// (build/ui_parts_grabs/) and probed at the pixels that carry its sizes and colours.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include "support/qt_environment.h"
#include "ui/widget/font/system_font_selector.h"
#include "ui/widget/parts/control_colors.h"
#include "ui/widget/parts/control_painting.h"
#include "ui/widget/parts/coustom_drop_down_menu.h"
#include "ui/widget/parts/custom_check_box.h"
#include "ui/widget/parts/custom_combo_box.h"
#include "ui/widget/parts/custom_slider.h"
#include "ui/widget/parts/custom_spin_box.h"
#include "ui/widget/parts/dialog_title_bar.h"
#include "ui/widget/parts/manual_timer_source.h"
#include "ui/widget/parts/message_dialog.h"
#include "ui/widget/parts/noncancelable_progress_dialog.h"
#include "ui/widget/parts/percent_bar.h"
#include "ui/widget/parts/scroll_text_widget.h"
#include "ui/widget/parts/selectable_button.h"
#include "ui/widget/parts/spin_box_arrow.h"
#include "ui/widget/parts/styled_icon_button.h"
#include "ui/widget/parts/styled_radio_button.h"

namespace cutloom {
namespace {

using namespace std::chrono_literals;
namespace colors = control_colors;

// Builds the editor's controls in real windows and compares their painted pixels with the expected
// colours. A typical test puts controls on a Sheet or plain window, shows it, waits until it is
// exposed or active, sets the state it wants and calls grab. Positions inside a control are then
// mapped to the grabbed widget's coordinates, where isColor checks one pixel and countNear checks
// an area holding text or a picture. State has to be set before the grab, since the returned
// picture does not follow later changes. Pointer states come from synthetic events, and timed
// controls run on a ManualTimerSource that the test advances itself.
[[maybe_unused]] ::testing::Environment* const qtEnvironment =
    ::testing::AddGlobalTestEnvironment(new embedder::testing::QtEnvironment("app_ui_parts_grabs"));

// Grabs the widget, saves it as <name>.png and answers the picture for probing.
QImage grab(QWidget* widget, const char* name) {
    // RGB32 has no transparency, so pixels read back with an alpha of 0xff and the probes need to
    // compare only red, green and blue.
    const QImage image = widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QDir folder(QStringLiteral(CUTLOOM_UI_PARTS_GRABS));
    // QImage::save does not create directories, so the folder and its missing parents are made
    // first. The call is harmless when the folder already exists.
    folder.mkpath(QStringLiteral("."));
    // EXPECT rather than ASSERT: an unsaved file fails the test, yet the picture is still returned
    // and the probes still run.
    EXPECT_TRUE(image.save(folder.filePath(QString::fromLatin1(name) + QStringLiteral(".png"))));
    return image;
}

::testing::AssertionResult isColor(const QImage& image, QPoint at, QRgb wanted, int tolerance = 6) {
    // The tolerance applies to each channel separately. With the default 6, a wanted 0x99 accepts
    // 0x93 to 0x9f. The point must lie inside the image, because QImage::pixel has no defined
    // result outside it.
    const QRgb p = image.pixel(at);
    if (std::abs(qRed(p) - qRed(wanted)) <= tolerance && std::abs(qGreen(p) - qGreen(wanted)) <= tolerance &&
        std::abs(qBlue(p) - qBlue(wanted)) <= tolerance) {
        return ::testing::AssertionSuccess();
    }
    // The coordinates are streamed before std::hex, which stays in force for what follows, so they
    // print in decimal and both colours in hexadecimal.
    return ::testing::AssertionFailure()
           << "pixel (" << at.x() << ", " << at.y() << ") is " << std::hex << p << ", wanted " << wanted;
}

// Counts the pixels whose three channels each lie within the tolerance of the wanted colour. This
// suits text and pictures, where smoothed edges make one exact pixel unreliable, so callers
// compare the count with a low threshold or with zero. The area must lie wholly inside the image.
int countNear(const QImage& image, const QRect& area, QRgb wanted, int tolerance = 40) {
    int count = 0;
    // QRect's bottom() and right() name the last row and column inside the rectangle, hence <=
    // here; with < one row and one column would be missed.
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (std::abs(qRed(p) - qRed(wanted)) <= tolerance &&
                std::abs(qGreen(p) - qGreen(wanted)) <= tolerance &&
                std::abs(qBlue(p) - qBlue(wanted)) <= tolerance) {
                ++count;
            }
        }
    }
    return count;
}

// Showing a window gives the first control the keyboard focus, whose frame the probes must not see.
void dropFocus() {
    // focusWidget() is null when no widget of the application has the focus, and then there is
    // nothing to clear.
    if (QWidget* focus = QApplication::focusWidget()) focus->clearFocus();
}

// Delivers an enter event straight to the widget without moving a real pointer. No leave event
// follows, so one grab can show several controls hovered at once.
void hover(QWidget* widget) {
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), widget->mapToGlobal(QPointF(2, 2)));
    QApplication::sendEvent(widget, &enter);
}

// A white sheet that lays controls out in a row or column, as a panel would.
class Sheet : public QWidget {
  public:
    explicit Sheet(Qt::Orientation orientation) {
        // Makes Qt fill the sheet with the palette's Window colour before painting, so a pixel
        // that no control covers is the white set below and not the platform's window grey.
        setAutoFillBackground(true);
        QPalette palette = this->palette();
        palette.setColor(QPalette::Window, Qt::white);
        setPalette(palette);
        if (orientation == Qt::Horizontal) {
            layout_ = new QHBoxLayout(this);
        } else {
            layout_ = new QVBoxLayout(this);
        }
        layout_->setContentsMargins(10, 10, 10, 10);
        layout_->setSpacing(12);
    }
    template <typename W>
    W* add(W* widget) {
        // Adding to the layout makes the sheet the widget's parent, so the sheet deletes it and
        // tests may pass a bare new. The alignment keeps a control at its own size instead of
        // stretching it over the cell, and returning the pointer with its type lets a test create,
        // add and keep a control in one statement.
        layout_->addWidget(widget, 0, Qt::AlignLeft | Qt::AlignVCenter);
        return widget;
    }

  private:
    // Constructed with the sheet as parent, so the sheet owns it and no destructor is needed.
    QBoxLayout* layout_;
};

// A white bordered box holding one control, as the panels and dialogs frame their spin boxes.
class Framed : public QWidget {
  public:
    // Takes ownership of the inner widget through the layout. The margins of 1 px leave the
    // painted border uncovered, so a 65 x 26 frame leaves 63 x 24 for the control.
    Framed(QWidget* inner, QSize size) {
        setFixedSize(size);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(1, 1, 1, 1);
        row->addWidget(inner);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // The fill comes first because it covers the whole rectangle and would otherwise erase the
        // border.
        painter.fillRect(rect(), Qt::white);
        painter.setPen(QColor(0xcc, 0xcc, 0xcc));
        // A 1 px outline reaches one pixel past the rectangle's width and height. Without the
        // adjustment the right and bottom edges would fall outside the widget and be clipped.
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
};

TEST(Grabs, MessageDialog) {
    // The box is 280 x 140, so its last column is x = 279 and its last row y = 139. The fixed
    // probe points below depend on this size and must change with it.
    const MessageDialog::Options shortOne{QSize(280, 140),
                                          QStringLiteral("Hint"),
                                          QStringLiteral("Delete this clip?"),
                                          {{QStringLiteral("OK"), 1}, {QStringLiteral("Cancel"), 0}}};
    MessageDialog box(shortOne, nullptr);
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    const QImage image = grab(&box, "message_dialog");
    EXPECT_TRUE(isColor(image, {0, 0}, 0xff000000)) << "the thin black border";
    EXPECT_TRUE(isColor(image, {5, 139}, 0xff000000));
    EXPECT_TRUE(isColor(image, {5, 35}, 0xffffffff)) << "the white box";
    EXPECT_TRUE(isColor(image, {5, 120}, colors::kBar)) << "the grey button bar";
    // The sign is found through its own widget, so this check follows it if the dialog's layout
    // moves. The tolerance of 60 also accepts smoothed blue pixels, and more than 50 of the 900
    // must match.
    EXPECT_GT(countNear(image, QRect(box.warningSignView()->mapTo(&box, QPoint()), QSize(30, 30)),
                        colors::kBlue, 60),
              50)
        << "a blue sign";
    EXPECT_GT(countNear(image, QRect(8, 6, 18, 18), colors::kBlue), 20) << "the application icon";

    hover(box.titleBar()->closeButton());
    // QWidget::underMouse() answers from this attribute. Setting it along with the enter event
    // makes the button count as hovered however its painting asks.
    box.titleBar()->closeButton()->setAttribute(Qt::WA_UnderMouse);
    const QImage closing = grab(&box, "message_dialog_close_hovered");
    // x = 278 is the column just inside the right border at 279, so the red ground has to reach
    // right up to the border and not only surround the cross.
    EXPECT_TRUE(isColor(closing, QPoint(278, 2), colors::kCloseRed)) << "the close button turns red";

    // The same height but a message too long for one line at this width, which wrapsMessage() has
    // to confirm after the dialog is shown.
    const MessageDialog::Options longOne{
        QSize(300, 140),
        QStringLiteral("Hint"),
        QStringLiteral("The file failed to open, please make sure the Video file is valid"),
        {{QStringLiteral("OK"), 0}}};
    MessageDialog wrapped(longOne, nullptr);
    wrapped.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&wrapped));
    grab(&wrapped, "message_dialog_wrapped");
    EXPECT_TRUE(wrapped.wrapsMessage());
}

TEST(Grabs, ProgressDialog) {
    // Declared before the box, which is given its address, so that it is destroyed after the box.
    ManualTimerSource timers;
    NoncancelableProgressDialog box(
        QStringLiteral("Hint"), QStringLiteral("loading..."), [] { return 0.42; }, nullptr, &timers);
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    // Time in this source moves only when the test says so, which gives the same picture on a fast
    // and a slow machine. The step comes before the grab so that timed updates of the box have
    // run.
    timers.advance(500ms);
    const QImage image = grab(&box, "progress_dialog");
    const QRect bar(box.bar()->mapTo(&box, QPoint()), box.bar()->size());
    EXPECT_EQ(bar.height(), 26);
    // With progress at 0.42, a point at a tenth of the width lies in the filled part and one at
    // nine tenths in the empty part. Both also stay clear of the percentage in the middle.
    EXPECT_TRUE(isColor(image, QPoint(bar.left() + bar.width() / 10, bar.center().y()), colors::kBlue));
    EXPECT_TRUE(isColor(image, QPoint(bar.left() + bar.width() * 9 / 10, bar.center().y()), colors::kTrack));
    // A 40 x 16 window around the bar's centre, where the percentage is written. The text colour
    // must differ clearly from both bar colours for this count to mean anything.
    EXPECT_GT(countNear(image, QRect(bar.center() - QPoint(20, 8), QSize(40, 16)), colors::kInk, 30), 10)
        << "the percentage";
}

TEST(Grabs, SpinBoxes) {
    Sheet sheet(Qt::Horizontal);
    auto* enabled = new CustomSpinBox({90, 3840, 1920, 2});
    // The last value disables this box. It is created together with the enabled one so that a
    // single grab compares the two text colours.
    auto* disabled = new CustomSpinBox({0, 100, 25, std::nullopt, false});
    sheet.add(new Framed(enabled, QSize(65, 26)));
    sheet.add(new Framed(disabled, QSize(60, 24)));
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    const QImage image = grab(&sheet, "spin_box");
    // The grab shows the whole sheet, so the field's rectangle has to be moved from the field's
    // own coordinates to the sheet's.
    const QRect enabledText(enabled->field()->mapTo(&sheet, QPoint()), enabled->field()->size());
    const QRect disabledText(disabled->field()->mapTo(&sheet, QPoint()), disabled->field()->size());
    EXPECT_GT(countNear(image, enabledText, colors::kInk, 30), 10) << "dark grey text";
    // The zero matters as much as the grey count after it: a field that mixed both colours would
    // pass the second check alone.
    EXPECT_EQ(countNear(image, disabledText, colors::kInk, 30), 0);
    EXPECT_GT(countNear(image, disabledText, colors::kGrey, 30), 10) << "grey text while disabled";
    const QPoint up = enabled->upArrow()->mapTo(&sheet, QPoint());
    EXPECT_EQ(enabled->upArrow()->size(), QSize(12, 12));
    // The area is 12 px wide but 24 px high from the top of the up arrow, which takes in the 12 x
    // 12 up arrow and the same space below it.
    EXPECT_GT(countNear(image, QRect(up, QSize(12, 24)), 0xff666666, 30), 6) << "both arrows";
}

TEST(Grabs, Sliders) {
    Sheet sheet(Qt::Vertical);
    // The arguments are value, minimum, maximum, divisions and look. At 64 of 128 the thumb stands
    // midway, near x = 140 of the 280 px width.
    auto* active = sheet.add(new CustomSlider({64, 0, 128, 128, CustomSlider::Look::Active}));
    active->setFixedSize(280, 20);
    auto* inactive = sheet.add(new CustomSlider({30, 0, 100, 3000, CustomSlider::Look::Inactive}));
    inactive->setFixedSize(90, 20);
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    const QImage image = grab(&sheet, "slider");
    // Runs the same probes for both looks, pairing each slider with its colour left of the thumb
    // and its colour right of it.
    for (const auto& [slider, filled, rest] :
         {std::tuple{active, colors::kBlue, colors::kTrack},
          std::tuple{inactive, colors::kMutedBlue, colors::kLightTrack}}) {
        const QPoint origin = slider->mapTo(&sheet, QPoint());
        const int thumb = qRound(slider->thumbX(slider->value()));
        // Twelve pixels to either side of the thumb's centre clears the thumb, which is looked for
        // within 6 px of it. For the active slider the probes fall near x = 128 and x = 152. Row
        // 10 is the middle of the 20 px height.
        EXPECT_TRUE(isColor(image, origin + QPoint(thumb - 12, 10), filled));
        EXPECT_TRUE(isColor(image, origin + QPoint(thumb + 12, 10), rest));
        // Three rows above the middle the sheet must already show through, so a thicker track
        // fails here.
        EXPECT_TRUE(isColor(image, origin + QPoint(thumb + 12, 7), 0xffffffff)) << "a 2 px track";
        EXPECT_GT(countNear(image, QRect(origin + QPoint(thumb - 6, 4), QSize(12, 12)), colors::kBlue), 20)
            << "the thumb picture";
    }
}

TEST(Grabs, ScrollText) {
    ManualTimerSource timers;
    Sheet sheet(Qt::Vertical);
    // The path is far wider than the 200 px frame, so there is something to scroll. The null
    // parent is only temporary, since the frame's layout adopts the widget.
    auto* text = new ScrollTextWidget(
        QStringLiteral("/home/someone/Videos/holidays/2024/beach-at-sunset.mp4"), nullptr, &timers);
    sheet.add(new Framed(text, QSize(200, 30)));
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    // Lets pending layout events run before the timer does, so that the scroll range is known when
    // the text is moved to its end.
    QCoreApplication::processEvents();
    timers.advance(100ms);
    // Stops the test before saving if nothing scrolled; the picture would otherwise show the start
    // of the path.
    ASSERT_GT(text->horizontalScrollBar()->value(), 0);
    grab(&sheet, "scroll_text");
}

// Serves as the item painter of both the drop down menus and the combo box. It paints the whole
// row itself, ground first and then the text 8 px from the left. The hovered row swaps to white on
// blue, which is the ground colour the open list tests probe for.
void paintRow(QPainter& painter, const QRect& row, const QString& item, bool hovered) {
    painter.fillRect(row, QColor::fromRgba(hovered ? colors::kBlue : colors::kRow));
    painter.setFont(controlFont(12));
    painter.setPen(hovered ? Qt::white : Qt::black);
    painter.drawText(row.adjusted(8, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, item);
}

TEST(Grabs, DropDownMenus) {
    QWidget window;
    window.setGeometry(100, 100, 400, 400);
    Sheet* sheet = new Sheet(Qt::Horizontal);
    // Hands the sheet to the window, which deletes it together with the menus.
    sheet->setParent(&window);
    // Builds the same menu twice with only the enabled flag different, so a difference between the
    // two in the grab comes from that flag.
    const auto sizes = [](bool enabled) {
        CoustomDropDownMenu<QString>::Options options;
        // The closed control is 94 x 28 and 240 is the height of the opened list. The check on the
        // open picture expects exactly 94 x 240.
        options.geometry = {QSize(94, 28), 240, std::nullopt};
        options.value.emplace(QStringLiteral("24"));
        options.items = {QStringLiteral("6"),  QStringLiteral("8"),  QStringLiteral("12"),
                         QStringLiteral("18"), QStringLiteral("24"), QStringLiteral("36"),
                         QStringLiteral("48"), QStringLiteral("64"), QStringLiteral("72"),
                         QStringLiteral("96"), QStringLiteral("120")};
        options.paintItem = paintRow;
        options.onChange = [](const QString&) {};
        options.enabled = enabled;
        return new CoustomDropDownMenu<QString>(std::move(options));
    };
    auto* enabled = sheet->add(sizes(true));
    auto* disabled = sheet->add(sizes(false));
    // The window has no layout to size the sheet, so the sheet takes the size its own layout asks
    // for. Across, that is two menus of 94 px, 12 px between them and 10 px at either end: 220 px.
    sheet->adjustSize();
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    const QImage closed = grab(sheet, "drop_down_closed");
    const QPoint enabledAt = enabled->mapTo(sheet, QPoint());
    const QPoint disabledAt = disabled->mapTo(sheet, QPoint());
    // Row 0 is the control's top edge, and 40 px in from the left keeps the probe away from the
    // corners.
    EXPECT_TRUE(isColor(closed, enabledAt + QPoint(40, 0), 0xff999999)) << "the owner's border";
    EXPECT_TRUE(isColor(closed, disabledAt + QPoint(40, 0), colors::kDisabledBorder))
        << "light grey when disabled";
    // The rectangle starts 8 px in, where paintRow begins its text, and lies wholly inside the 94
    // x 28 control, so the border cannot add to the count.
    EXPECT_GT(countNear(closed, QRect(enabledAt + QPoint(8, 6), QSize(30, 16)), colors::kInk, 30), 5);
    EXPECT_EQ(countNear(closed, QRect(disabledAt + QPoint(8, 6), QSize(30, 16)), colors::kInk, 30), 0);

    enabled->open();
    DropDownList* list = enabled->list();
    // The list is reached through a pointer that the following lines use, so the test has to stop
    // here if opening gave none.
    ASSERT_NE(list, nullptr);
    // Marks the row by index, without a pointer event. Index 5 is "36", not the current value
    // "24", so the blue cannot come from the selection.
    list->setHoveredIndex(5);
    const QImage open = grab(list, "drop_down_open");
    EXPECT_EQ(open.size(), QSize(94, 240));
    // The list is grabbed by itself, so rowRect needs no mapping. Moving 20 px right of the row's
    // centre avoids the short number at its left end.
    EXPECT_TRUE(isColor(open, list->rowRect(5).center() + QPoint(20, 1), colors::kBlue)) << "the hovered row";
    EXPECT_TRUE(isColor(open, QPoint(0, 100), colors::kHairline)) << "a thin grey border";
}

TEST(Grabs, ComboBox) {
    QWidget window;
    window.setGeometry(100, 100, 300, 300);
    const QImage arrow = loadControlPicture(QStringLiteral("assets/images/xiala.png"));
    CustomComboBox<QString>::Options options;
    // The box calls this for each painting of its face and passes whether to highlight it. The
    // picture is captured by reference, so it has to live as long as the box can still be painted,
    // here up to the last grab.
    options.paintFace = [&](QPainter& painter, const QRect& face, bool highlighted) {
        painter.fillRect(face, highlighted ? QColor(0xe4, 0xe4, 0xe4) : QColor(0xf2, 0xf2, 0xf2));
        painter.setFont(controlFont(12));
        painter.setPen(Qt::black);
        // The text leaves 24 px free at the right for the arrow. On a face 150 px wide it may run
        // from x = 8 to 125, while the 14 px arrow starts at 129.
        painter.drawText(face.adjusted(8, 0, -24, 0), Qt::AlignLeft | Qt::AlignVCenter,
                         QStringLiteral("1920 x 1080"));
        drawPicture(painter, QRectF(face.right() - 20, face.center().y() - 7, 14, 14), arrow);
    };
    options.items = {QStringLiteral("Default"), QStringLiteral("1920 x 1080"), QStringLiteral("1280 x 720")};
    options.paintItem = paintRow;
    options.onChange = [](const QString&) {};
    auto* box = new CustomComboBox<QString>(options, &window);
    box->setGeometry(10, 10, 150, 28);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    const QImage face = grab(box, "combo_box_face");
    EXPECT_TRUE(isColor(face, QPoint(2, 2), 0xfff2f2f2));
    box->open();
    box->list()->setHoveredIndex(1);
    const QImage list = grab(box->list(), "combo_box_open");
    // As wide as the box, and three rows of the box's own 28 px plus 2 px: 86 px high.
    EXPECT_EQ(list.size(), QSize(150, 3 * 28 + 2));
    // Grabbed while the list is still open, because the highlight is tied to that state; closing
    // the list first would bring back the lighter ground.
    EXPECT_TRUE(isColor(grab(box, "combo_box_face_open"), QPoint(2, 2), 0xffe4e4e4))
        << "highlighted while open";
}

TEST(Grabs, PictureButtons) {
    Sheet sheet(Qt::Horizontal);
    auto* checked = sheet.add(new CustomCheckBox(true, QSize(20, 20)));
    auto* unchecked = sheet.add(new CustomCheckBox(false, QSize(20, 20)));
    auto* hoveredBox = sheet.add(new CustomCheckBox(true, QSize(20, 20)));
    // Turns a base name into its picture paths: "jiacu" gives jiacu.png and jiacu_hover.png in the
    // font folder. The hover picture also fills the third place of the set.
    const auto style = [](const char* name) {
        const QString normal = QStringLiteral("assets/images/font/%1.png").arg(QLatin1String(name));
        const QString hover = QStringLiteral("assets/images/font/%1_hover.png").arg(QLatin1String(name));
        return SelectableButton::Pictures{normal, hover, hover};
    };
    auto* bold = sheet.add(new SelectableButton(QSize(25, 25), style("jiacu"), true));
    sheet.add(new SelectableButton(QSize(25, 25), style("qingxie"), false));
    auto* underline = sheet.add(new SelectableButton(QSize(25, 25), style("xiahuaxian"), false));
    sheet.add(new SelectableButton(QSize(25, 25), style("strikeout"), false));
    sheet.add(new StyledIconButton(QSize(24, 24), QStringLiteral("assets/images/preview/pre_frame.png"),
                                   QStringLiteral("assets/images/preview/pre_frame_hover.png"),
                                   QStringLiteral("")));
    auto* play = sheet.add(new StyledIconButton(
        QSize(24, 24), QStringLiteral("assets/images/preview/play.png"),
        QStringLiteral("assets/images/preview/play_hover.png"), QStringLiteral("Space bar")));
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    // Has to come after the window is shown, as showing is what hands out the focus, and before
    // the grab.
    dropFocus();
    hover(hoveredBox);
    hover(underline);
    hover(play);
    const QImage image = grab(&sheet, "picture_buttons");
    // Answers where a control lies in the sheet's picture. It is valid only once the layout has
    // placed the controls, so it is used after the sheet is shown.
    const auto area = [&](QWidget* w) { return QRect(w->mapTo(&sheet, QPoint()), w->size()); };
    // This box is ticked but not hovered, so finding no blue here shows that the tint on the other
    // ticked box comes from the pointer and not from the tick.
    EXPECT_EQ(countNear(image, area(checked), colors::kBlue), 0);
    EXPECT_GT(countNear(image, area(hoveredBox), colors::kBlue), 20) << "tinted blue under the pointer";
    // Compares the two boxes instead of using a fixed count, since the outline is dark in both and
    // only the tick can add to it.
    EXPECT_GT(countNear(image, area(checked), 0xff000000, 30),
              countNear(image, area(unchecked), 0xff000000, 30))
        << "the tick";
    // Near the top edge and midway across the 25 px button, where the ground shows above the
    // letter picture. This button is selected without hover and the next one hovered without
    // selection, yet both must show the same ground.
    EXPECT_TRUE(isColor(image, area(bold).topLeft() + QPoint(12, 1), colors::kLightBlue))
        << "selected ground";
    EXPECT_TRUE(isColor(image, area(underline).topLeft() + QPoint(12, 1), colors::kLightBlue))
        << "hovered ground";
    EXPECT_GT(countNear(image, area(play), colors::kBlue), 20) << "the hover picture";
}

TEST(Grabs, RadioButtons) {
    Sheet sheet(Qt::Horizontal);
    // After the label come the enabled flag, the button's own value and the chosen value; a button
    // is checked when the last two are equal. Here true meets true, while the next button has true
    // against false.
    auto* chosen =
        sheet.add(new StyledRadioButton<bool>({QStringLiteral("Equal ratio"), true, true, true, {}}));
    auto* plain = sheet.add(new StyledRadioButton<bool>({QStringLiteral("padding"), true, false, true, {}}));
    auto* hovered = sheet.add(new StyledRadioButton<int>({QStringLiteral("1280 x 720"), true, 1, 0, {}}));
    auto* disabled = sheet.add(new StyledRadioButton<int>({QStringLiteral("Custom"), false, 2, 2, {}}));
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    dropFocus();
    hover(hovered);
    const QImage image = grab(&sheet, "radio_buttons");
    // The picture takes the first 14 px of the button, so x = 7 is its middle, at half the
    // button's height.
    const auto pictureCentre = [&](QWidget* w) { return w->mapTo(&sheet, QPoint(7, w->height() / 2)); };
    EXPECT_TRUE(isColor(image, pictureCentre(chosen), colors::kBlue, 40)) << "the check";
    // The disabled button holds the chosen value 2 and so is checked too. The probe hits the same
    // spot as on the enabled one, and only the colour may differ.
    EXPECT_FALSE(isColor(image, pictureCentre(disabled), colors::kBlue, 40)) << "the disabled check is grey";
    // Covers only the 14 px picture column over the full height, which keeps the label out of the
    // blue counts.
    const auto picture = [&](QWidget* w) {
        return QRect(w->mapTo(&sheet, QPoint(0, 0)), QSize(14, w->height()));
    };
    EXPECT_EQ(countNear(image, picture(plain), colors::kBlue), 0);
    EXPECT_GT(countNear(image, picture(hovered), colors::kBlue), 4) << "the hover ring";
}

TEST(Grabs, FontSelector) {
    QWidget window;
    window.setGeometry(100, 100, 400, 400);
    // Families the test chooses, whatever else the machine has: few enough that every row is in view, the
    // current one first (the list opens scrolled to it). An installed Latin family and a Chinese one when the
    // machine has them show their own faces; the other two are not installed and show in the default face.
    const QStringList installed = QFontDatabase::families();
    const QString latin = installed.contains(QStringLiteral("DejaVu Sans")) ? QStringLiteral("DejaVu Sans")
                                                                            : QStringLiteral("Aaa");
    QList<FontData> fonts{{latin, FontData::kOrdinary},
                          {QStringLiteral("NumberOnly"), FontData::kOrdinary},
                          {QStringLiteral("Old Ming"), FontData::kTraditionalChinese}};
    // Adds only the first family that supports simplified Chinese. Stopping there keeps the list
    // at four entries or fewer, so the rows stay in view; on a machine without such a font the
    // loop adds nothing.
    for (const QString& family : installed) {
        if (QFontDatabase::writingSystems(family).contains(QFontDatabase::SimplifiedChinese)) {
            fonts.append({family, FontData::kSimplifiedChinese});
            break;
        }
    }
    // The second argument is the current family and has to be one of the listed ones, which is why
    // the same variable fills the first entry.
    auto* selector = new SystemFontSelector(fonts, latin, &window);
    selector->move(10, 10);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    grab(selector, "font_selector_closed");
    selector->menu()->open();
    DropDownList* list = selector->menu()->list();
    ASSERT_NE(list, nullptr);
    // Row 1 is an entry that is not the current font, so its blue ground comes from the hover
    // alone.
    list->setHoveredIndex(1);
    const QImage image = grab(list, "font_selector_open");
    EXPECT_EQ(image.size(), QSize(300, 240));
    // ASSERT, because a row scrolled out of the list would make the probes below read outside the
    // picture.
    for (int row : {1, 2})
        ASSERT_TRUE(list->rect().contains(list->rowRect(row))) << "row " << row << " in view";
    // Ten pixels from the right end and three below the top edge of the row, away from the family
    // name and still on the row's ground.
    EXPECT_TRUE(isColor(image, list->rowRect(1).topRight() + QPoint(-10, 3), colors::kBlue)) << "hovered row";
    EXPECT_TRUE(isColor(image, list->rowRect(2).topRight() + QPoint(-10, 3), colors::kRow))
        << "light grey rows";
}

TEST(Grabs, EveryPictureOfTheControlsIsInTheBundle) {
    for (const char* path :
         {"assets/images/icon.png", "assets/images/spinbox_up.png", "assets/images/spinbox_down.png",
          "assets/images/slider_handle.png", "assets/images/black_checkbox_checked.png",
          "assets/images/black_checkbox_unchecked.png", "assets/images/radio_check.png",
          "assets/images/radio_check_disabled.png", "assets/images/radio_hover.png",
          "assets/images/radio_default.png", "assets/images/resource/material_text.png"}) {
        // Expects rather than asserts, so one run names every missing picture instead of stopping
        // at the first. The path is printed because a null image says nothing about its source.
        EXPECT_FALSE(loadControlPicture(QString::fromLatin1(path)).isNull()) << path;
    }
    // These two signs come from functions of their own instead of a path, so the loop above does
    // not reach them.
    EXPECT_FALSE(dialogCloseSign().isNull());
    EXPECT_FALSE(warningSign(Qt::blue).isNull());
}

}  // namespace
}  // namespace cutloom

// The picture buttons show the picture their state and the pointer call for, leave their checked or selected
// state to the owner, and the radio button reports its value on every press while enabled, never while
// disabled.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QSignalSpy>
#include <QTest>

#include <cstdlib>

#include "support/qt_environment.h"
#include "ui/widget/parts/control_colors.h"
#include "ui/widget/parts/control_painting.h"
#include "ui/widget/parts/custom_check_box.h"
#include "ui/widget/parts/selectable_button.h"
#include "ui/widget/parts/styled_icon_button.h"
#include "ui/widget/parts/styled_radio_button.h"

// Lives in the global namespace because QString does: googletest looks for PrintTo in the
// namespace of the argument's type and would not find it inside cutloom. Failure messages then
// show the text itself.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace cutloom {
namespace {

[[maybe_unused]] ::testing::Environment* const qtEnvironment =
    ::testing::AddGlobalTestEnvironment(new embedder::testing::QtEnvironment("app_ui_parts_buttons"));

// Sends a made-up enter event, which is handled before sendEvent returns. The hover look therefore
// does not depend on where the real pointer is, and the widget need not be on screen.
void hover(QWidget* widget) {
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), widget->mapToGlobal(QPointF(2, 2)));
    QApplication::sendEvent(widget, &enter);
}

void leave(QWidget* widget) {
    QEvent event(QEvent::Leave);
    QApplication::sendEvent(widget, &event);
}

// Renders the widget without showing it. Both sides of a comparison use the same 32-bit format, so
// only the drawing can make them differ.
QImage grab(QWidget* widget) {
    return widget->grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

// The picture as a control draws it at a size, over an optional ground.
QImage expected(QSize size, const QImage& picture, std::optional<QRgb> ground = std::nullopt) {
    QImage image(size, QImage::Format_ARGB32);
    // A grabbed widget has the window colour of the palette behind it, so the wanted image starts
    // from the same colour. The transparent parts of a picture would differ otherwise.
    image.fill(QApplication::palette().color(QPalette::Window));
    QPainter painter(&image);
    if (ground) {
        // The corners of the ground are smoothed, and their blended pixels are one reason why
        // samePixels allows a small difference.
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(image.rect()), 4, 4);
        painter.fillPath(path, QColor::fromRgba(*ground));
    }
    // Drawn last, so that the picture lies over the ground.
    drawPicture(painter, image.rect(), picture);
    return image;
}

// Equal sizes and pixels, give or take the rounding of smoothed edges; a failure names the first pixel
// that differs.
::testing::AssertionResult samePixels(const QImage& actual, const QImage& wanted) {
    // Must come first: the loops run over the size of the actual image and would read outside a
    // smaller wanted one.
    if (actual.size() != wanted.size()) return ::testing::AssertionFailure() << "sizes differ";
    // Each colour channel may be off by up to 4: 200 against 204 passes, 200 against 205 does not.
    // Alpha is not compared.
    const auto near = [](QRgb a, QRgb b) {
        return std::abs(qRed(a) - qRed(b)) <= 4 && std::abs(qGreen(a) - qGreen(b)) <= 4 &&
               std::abs(qBlue(a) - qBlue(b)) <= 4;
    };
    // Goes row by row from the top, so the pixel named is the topmost one that differs and the
    // leftmost in its row.
    for (int y = 0; y < actual.height(); ++y) {
        for (int x = 0; x < actual.width(); ++x) {
            if (!near(actual.pixel(x, y), wanted.pixel(x, y))) {
                return ::testing::AssertionFailure()
                       << "pixel (" << x << ", " << y << ") is " << std::hex << actual.pixel(x, y)
                       << ", wanted " << wanted.pixel(x, y);
            }
        }
    }
    return ::testing::AssertionSuccess();
}

// How many pixels are clearly blue, and how many clearly dark.
struct Inks {
    int blue = 0;
    int dark = 0;
};
// No pixel counts as both. Lightness is the mean of the strongest and the weakest channel, so a
// blue above 200 puts it at 100 or more, well over the limit of 60 for dark.
Inks inks(const QImage& image) {
    Inks counts;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.blue() > 200 && c.red() < 80) ++counts.blue;
            if (c.lightness() < 60) ++counts.dark;
        }
    }
    return counts;
}

// Unlike a plain Qt check box, this one does not toggle on a click. The owner hears of the press
// and calls setChecked() if it agrees, so a refused change never shows.
TEST(CustomCheckBox, PressingReportsButLeavesTheCheckedStateToTheOwner) {
    CustomCheckBox box(true, QSize(20, 20));
    QSignalSpy pressed(&box, &QAbstractButton::clicked);
    QTest::mouseClick(&box, Qt::LeftButton);
    EXPECT_EQ(pressed.count(), 1);
    EXPECT_TRUE(box.isChecked()) << "a press does not uncheck it by itself";
    box.setChecked(false);
    EXPECT_FALSE(box.isChecked());
    EXPECT_EQ(box.size(), QSize(20, 20));
}

TEST(CustomCheckBox, IsBlackAtRestAndBlueUnderThePointer) {
    for (const bool checked : {false, true}) {
        SCOPED_TRACE(checked ? "checked" : "unchecked");
        CustomCheckBox box(checked, QSize(20, 20));
        const Inks rest = inks(grab(&box));
        // A lower bound rather than an exact count, because smoothed edges make the number of dark
        // pixels depend on the drawing.
        EXPECT_GT(rest.dark, 10);
        EXPECT_EQ(rest.blue, 0);
        hover(&box);
        const Inks hovered = inks(grab(&box));
        EXPECT_GT(hovered.blue, 10);
        // Nothing dark may remain, which shows that the blue picture replaces the black one and is
        // not drawn over it.
        EXPECT_EQ(hovered.dark, 0);
        // The box has to go back to black, so the hover state must end with the pointer's leaving
        // and not last until the next press.
        leave(&box);
        EXPECT_EQ(inks(grab(&box)).blue, 0);
    }
    // The checked picture has a tick the unchecked one has not.
    EXPECT_GT(inks(grab(std::make_unique<CustomCheckBox>(true, QSize(20, 20)).get())).dark,
              inks(grab(std::make_unique<CustomCheckBox>(false, QSize(20, 20)).get())).dark);
}

TEST(SelectableButton, ShowsTheSelectedPictureOverTheHoverPictureOverTheNormalOne) {
    // The selected state borrows the picture of another icon, so it cannot be mistaken for the
    // hover picture of this one.
    const SelectableButton::Pictures pictures{QStringLiteral("assets/images/font/jiacu.png"),
                                              QStringLiteral("assets/images/font/jiacu_hover.png"),
                                              QStringLiteral("assets/images/font/qingxie_hover.png")};
    struct Case {
        bool selected;
        bool hovered;
        QString picture;
        // Whether the light blue ground is expected behind the picture: in every state but the one
        // at rest.
        bool ground;
    };
    const Case cases[] = {
        {false, false, pictures.normal, false},
        {false, true, pictures.hover, true},
        {true, false, pictures.selected, true},
        {true, true, pictures.selected, true}};  // hovering a selected one keeps its picture
    for (const Case& c : cases) {
        SCOPED_TRACE(c.picture.toStdString());
        // A new button for each case, so that no hover state is carried over.
        SelectableButton button(QSize(25, 25), pictures, c.selected);
        if (c.hovered) hover(&button);
        EXPECT_TRUE(
            samePixels(grab(&button),
                       expected(QSize(25, 25), loadControlPicture(c.picture),
                                c.ground ? std::optional<QRgb>(control_colors::kLightBlue) : std::nullopt)));
    }
}

TEST(SelectableButton, PressingLeavesTheSelectedStateToTheOwner) {
    // Needs no pictures, since the test never looks at the drawing.
    SelectableButton button(QSize(25, 25), {}, false);
    QSignalSpy pressed(&button, &QAbstractButton::clicked);
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(pressed.count(), 1);
    EXPECT_FALSE(button.isSelected());
    button.setSelected(true);
    EXPECT_TRUE(button.isSelected());
}

TEST(StyledIconButton, ShowsTheHoverPictureUnderThePointerAndItsTooltip) {
    const QString normal = QStringLiteral("assets/images/preview/play.png");
    const QString hovered = QStringLiteral("assets/images/preview/play_hover.png");
    StyledIconButton button(QSize(24, 24), normal, hovered, QStringLiteral("Space bar"));
    EXPECT_EQ(button.size(), QSize(24, 24));
    EXPECT_EQ(button.toolTip(), QStringLiteral("Space bar"));
    EXPECT_TRUE(samePixels(grab(&button), expected(QSize(24, 24), loadControlPicture(normal))));
    hover(&button);
    // No ground is passed here: this button only swaps its picture, while a hovered
    // SelectableButton gets a ground as well.
    EXPECT_TRUE(samePixels(grab(&button), expected(QSize(24, 24), loadControlPicture(hovered))));
    QSignalSpy pressed(&button, &QAbstractButton::clicked);
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(pressed.count(), 1);
    // A Qt button that has the focus takes the Space key as a press of its own, so focus here
    // would keep that key from the rest of the window.
    EXPECT_EQ(button.focusPolicy(), Qt::NoFocus) << "neither a click nor Tab gives it the keyboard";
}

struct RadioCase {
    const char* name;
    bool enabled;
    bool chosen;
    // Says that an enter event is sent, not that it has an effect: a disabled button ignores it.
    bool hovered;
    const char* picture;
};

void PrintTo(const RadioCase& c, std::ostream* os) {
    *os << c.name;
}

class StyledRadioButtonLook : public ::testing::TestWithParam<RadioCase> {};

TEST_P(StyledRadioButtonLook, ShowsThePictureOfItsState) {
    const RadioCase& c = GetParam();
    // The third value is the button's own and the fourth is the one now chosen in the group. The
    // button is chosen when they are equal, so 1 against 1 is chosen and 1 against 2 is not.
    StyledRadioButton<int> radio({QStringLiteral("Equal ratio"), c.enabled, 1, c.chosen ? 1 : 2, {}});
    // The widget is never shown, so no layout gives it a size; the position of the picture below
    // depends on its height.
    radio.resize(radio.sizeHint());
    if (c.hovered) hover(&radio);
    EXPECT_EQ(radio.isHovered(), c.hovered && c.enabled) << "hovering counts only while enabled";
    // Cuts out the picture, 14 by 14 at the left edge and centred in the height: a button 20 high
    // has it from row 3. The label is left out, as its look depends on the font.
    const QImage picture = grab(&radio).copy(0, (radio.height() - 14) / 2, 14, 14);
    EXPECT_TRUE(
        samePixels(picture, expected(QSize(14, 14), loadControlPicture(QString::fromLatin1(c.picture)))));
}

// Chosen wins over hovered, and disabled cancels hovering. A disabled button that is not chosen
// has no picture of its own and looks as it does at rest.
INSTANTIATE_TEST_SUITE_P(
    States, StyledRadioButtonLook,
    ::testing::Values(RadioCase{"Chosen", true, true, false, "assets/images/radio_check.png"},
                      RadioCase{"ChosenHovered", true, true, true, "assets/images/radio_check.png"},
                      RadioCase{"ChosenDisabled", false, true, true,
                                "assets/images/radio_check_disabled.png"},
                      RadioCase{"Hovered", true, false, true, "assets/images/radio_hover.png"},
                      RadioCase{"AtRest", true, false, false, "assets/images/radio_default.png"},
                      RadioCase{"DisabledHovered", false, false, true, "assets/images/radio_default.png"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StyledRadioButton, APressReportsItsValueWhileEnabledEvenWhenChosen) {
    // Declared before the button, whose callback refers to it, so that it outlives the button.
    QList<bool> reported;
    StyledRadioButton<bool> keep({QStringLiteral("Equal ratio"), true, true, true,
                                  [&](const bool& value) { reported.append(value); }});
    keep.resize(keep.sizeHint());
    QTest::mouseClick(&keep, Qt::LeftButton, {}, QPoint(5, keep.height() / 2));                 // the picture
    QTest::mouseClick(&keep, Qt::LeftButton, {}, QPoint(keep.width() - 3, keep.height() / 2));  // the label
    // Two presses give two reports although the value was chosen from the start, so the owner must
    // cope with hearing the current value again.
    EXPECT_EQ(reported, (QList<bool>{true, true}));
    EXPECT_TRUE(keep.isChosen());
    // The state is worked out from the two values: the button stands for true, so a group value of
    // false leaves it not chosen.
    keep.setGroupValue(false);
    EXPECT_FALSE(keep.isChosen());

    keep.setEnabled(false);
    QTest::mouseClick(&keep, Qt::LeftButton, {}, QPoint(5, keep.height() / 2));
    // The keyboard is a second way to press a button, so being disabled has to shut out Space as
    // well as the mouse.
    keep.setFocus();
    QTest::keyClick(&keep, Qt::Key_Space);
    EXPECT_EQ(reported.size(), 2) << "a disabled button ignores presses";
}

TEST(StyledRadioButton, ALabelDrawnGreyWhileDisabled) {
    StyledRadioButton<int> radio({QStringLiteral("padding"), true, 1, 2, {}});
    radio.resize(radio.sizeHint());
    // Leaves out the first 22 columns, which hold the 14 wide picture and the gap after it, so
    // that only the ink of the label is counted.
    const Inks enabled = inks(grab(&radio).copy(22, 0, radio.width() - 22, radio.height()));
    radio.setEnabled(false);
    const Inks disabled = inks(grab(&radio).copy(22, 0, radio.width() - 22, radio.height()));
    EXPECT_GT(enabled.dark, 5);
    // The label is still drawn, but its grey has to be lighter than the limit for dark in inks().
    EXPECT_EQ(disabled.dark, 0);
}

}  // namespace
}  // namespace cutloom

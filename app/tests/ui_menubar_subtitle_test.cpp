// The subtitle template dialog offscreen: the first opening's values, the style kept across openings while
// the label is new each time, Create's values in their order, the colour picker's OK and Cancel, the label's
// editing switch and its 30 characters, and the preview drawn in the chosen style.
#include <QColorDialog>
#include <QLineEdit>

#include "ui/widget/dialog/subtitle_color_picker.h"
#include "ui/widget/dialog/subtitle_dialog.h"
#include "ui/widget/font/cjk_font_family.h"
#include "ui/widget/font/font_sizes.h"
#include "ui/widget/font/system_font_selector.h"
#include "ui/widget/parts/custom_check_box.h"
#include "ui/widget/parts/selectable_button.h"
#include "ui_menubar_support.h"

namespace {

using namespace menubartest;
using Style = SubtitleDialog::Style;

// Opens the subtitle dialog over a test window, operates its controls and compares three results:
// the template the dialog currently holds, the font and pixels of its preview, and the templates
// Create hands to a callback. The style values live in SubtitleDialog::keptValues(), outside any
// one dialog, so SetUp() resets them and a second open() within a test sees what the first one
// left. Create and Cancel destroy the dialog through its close attribute, so a pointer from open()
// must not be used after either.
[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new UiEnvironment("app_ui_menubar_subtitle"));

// The default colour, also searched for pixel by pixel in the preview, so it must match exactly.
const QColor kMagenta(255, 0, 255);

class SubtitleDialogTest : public EditorFixture {
  protected:
    void SetUp() override {
        EditorFixture::SetUp();
        if (IsSkipped()) return;
        // The function returns a reference to values shared by successive dialogs. Without the
        // reset, a size or style chosen in one test would be the starting point of the next.
        SubtitleDialog::keptValues() = SubtitleDialog::KeptValues{};  // a new run
        window_->show();
    }
    void TearDown() override {
        // Goes before the base class takes down its own part, as the dialog is a child of the
        // window. If the dialog has already closed, the QPointer is null and the delete does
        // nothing.
        delete dialog_.data();
        EditorFixture::TearDown();
    }

    // Removes the dialog of an earlier call first, so at most one exists. The returned pointer is
    // plain and does not notice when the dialog is destroyed; only dialog_ does.
    SubtitleDialog* open(QList<FontData> fonts = {}) {
        delete dialog_.data();
        dialog_ = new SubtitleDialog(
            fonts, [this](const SubtitleTemplate& made) { made_.push_back(made); }, window_.get());
        dialog_->setAttribute(Qt::WA_DeleteOnClose);
        dialog_->open();
        // An EXPECT, because ASSERT can be used only in functions that return void.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog_));
        return dialog_;
    }
    void click(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton); }
    // Gives the row by the size's text, or -1 for a size that is not in the list.
    static int sizeRow(const char* size) {
        return static_cast<int>(fontSizes().indexOf(QLatin1String(size)));
    }
    // How many pixels of the preview are drawn in the colour.
    static int pixelsOf(QWidget* preview, QColor colour) {
        // Compares a fresh rendering exactly. Smoothed edge pixels are blends with the background
        // and do not count, so the result is lower than the area of the text and the tests use
        // only modest thresholds or ratios.
        const QImage picture = preview->grab().toImage();
        int count = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                count += picture.pixelColor(x, y) == colour ? 1 : 0;
        return count;
    }

    // Turns null when the dialog deletes itself on closing, which is how a test can tell that it
    // is gone.
    QPointer<SubtitleDialog> dialog_;
    std::vector<SubtitleTemplate> made_;
};

TEST_F(SubtitleDialogTest, FirstOpeningIsSize24UndecoratedMagentaInTheCjkSansFamily) {
    SubtitleDialog* dialog = open();
    EXPECT_EQ(dialog->width(), SubtitleDialog::kWidth);
    EXPECT_EQ(dialog->sizeBox()->value(), QStringLiteral("24"));
    for (const Style style : {Style::Bold, Style::Italic, Style::Underline, Style::StrikeOut})
        EXPECT_FALSE(dialog->styleButton(style)->isSelected());
    EXPECT_FALSE(dialog->isEditingLabel());
    // This text is only a hint: the template made below has an empty name.
    EXPECT_EQ(dialog->labelView()->text(),
              QStringLiteral("Label to distinguish between different subtitle templates "
                             "(double-click quick edit)"));
    const QFont font = dialog->preview()->font();
    EXPECT_EQ(font.pixelSize(), 24);
    EXPECT_FALSE(font.italic());
    EXPECT_FALSE(font.underline());
    EXPECT_EQ(font.weight(), QFont::Normal);
    EXPECT_EQ(font.families().value(0), cjkSansFamily());
    EXPECT_GT(pixelsOf(dialog->preview(), kMagenta), 20) << "the preview text is drawn in magenta";

    click(dialog->createButton());
    ASSERT_EQ(made_.size(), 1U);
    // The four flags are bold, italic, underline and strike-out, in that order.
    EXPECT_EQ(made_.front(),
              (SubtitleTemplate{QString(), cjkSansFamily(), 24, kMagenta, false, false, false, false}));
}

TEST_F(SubtitleDialogTest, CreateHandsOverTheLabelAndStyleWhichTheNextOpeningKeepsButNotTheLabel) {
    SubtitleDialog* dialog = open();
    click(dialog->labelCheckBox());
    ASSERT_TRUE(dialog->isEditingLabel());
    // The check box switches editing on; the field is looked up only after that.
    ASSERT_NE(dialog->labelField(), nullptr);
    QTest::keyClicks(dialog->labelField(), QStringLiteral("Interview"));
    ASSERT_TRUE(chooseRow(dialog->sizeBox(), sizeRow("36")));
    click(dialog->styleButton(Style::Bold));
    click(dialog->styleButton(Style::StrikeOut));
    // The preview has to follow the controls before Create is pressed.
    EXPECT_EQ(dialog->preview()->font().pixelSize(), 36);
    EXPECT_TRUE(dialog->preview()->font().strikeOut());
    EXPECT_EQ(dialog->preview()->font().weight(), QFont::Bold);
    click(dialog->createButton());
    ASSERT_EQ(made_.size(), 1U);
    EXPECT_EQ(made_.front(), (SubtitleTemplate{QStringLiteral("Interview"), cjkSansFamily(), 36, kMagenta,
                                               true, false, false, true}));
    // The deletion may need the event loop, so the test waits for dialog_ to turn null before it
    // opens the next dialog.
    EXPECT_TRUE(waitUntil([&] { return !dialog_; })) << "Create closes";

    dialog = open();
    EXPECT_EQ(dialog->sizeBox()->value(), QStringLiteral("36"));
    EXPECT_TRUE(dialog->styleButton(Style::Bold)->isSelected());
    EXPECT_TRUE(dialog->styleButton(Style::StrikeOut)->isSelected());
    EXPECT_FALSE(dialog->styleButton(Style::Italic)->isSelected());
    // Size and style come back from the kept values, while the typed "Interview" does not.
    EXPECT_EQ(dialog->currentTemplate().name, QString()) << "a new label each time";
    click(dialog->cancelButton());
    EXPECT_EQ(made_.size(), 1U) << "Cancel creates nothing";
}

// The preview turns bold in the default family, which has no bold face, at a large size as at the default one
// (the toolkit's own emboldening stops short of 64 px).
TEST_F(SubtitleDialogTest, BoldThickensThePreviewInTheCjkSansFamilyAtEverySize) {
    SubtitleDialog* dialog = open();
    ASSERT_EQ(dialog->preview()->font().families().value(0), cjkSansFamily());
    for (const char* size : {"24", "72"}) {
        SCOPED_TRACE(size);
        ASSERT_TRUE(chooseRow(dialog->sizeBox(), sizeRow(size)));
        // The second pass starts with Bold still on from the first, and the regular count needs it
        // off.
        if (dialog->styleButton(Style::Bold)->isSelected()) click(dialog->styleButton(Style::Bold));
        const int regular = pixelsOf(dialog->preview(), kMagenta);
        click(dialog->styleButton(Style::Bold));
        ASSERT_EQ(dialog->preview()->font().weight(), QFont::Bold);
        const int bold = pixelsOf(dialog->preview(), kMagenta);
        // Guards the ratio below: with hardly any regular pixels, a handful of bold ones would be
        // enough to pass it.
        EXPECT_GT(regular, 20);
        // Bold must cover over 15 percent more. The product comes first, as integers would turn
        // 115 / 100 into 1: 200 regular pixels ask for more than 230.
        EXPECT_GT(bold, regular * 115 / 100);
    }
}

TEST_F(SubtitleDialogTest, PickerOkConfirmsTheColourAndCancelKeepsItButOpensAtTheLastPickNextTime) {
    SubtitleDialog* dialog = open();
    const QColor green(20, 180, 60);
    SubtitleColorPicker* picker = dialog->showColorPicker();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(picker));
    EXPECT_EQ(picker->chooser()->currentColor(), kMagenta);
    EXPECT_FALSE(picker->chooser()->testOption(QColorDialog::ShowAlphaChannel));
    // Sets the colour directly in place of a pick with the mouse; it counts as confirmed only with
    // OK.
    picker->chooser()->setCurrentColor(green);
    click(picker->okButton());
    EXPECT_EQ(dialog->currentTemplate().color, green);
    EXPECT_GT(pixelsOf(dialog->preview(), green), 20);

    const QColor blue(0, 0, 200);
    picker = dialog->showColorPicker();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(picker));
    EXPECT_EQ(picker->chooser()->currentColor(), green);
    picker->chooser()->setCurrentColor(blue);
    click(picker->cancelButton());
    EXPECT_EQ(dialog->currentTemplate().color, green) << "Cancel keeps the colour";
    // Not a single pixel may be blue, so the unconfirmed pick did not reach the preview either.
    EXPECT_EQ(pixelsOf(dialog->preview(), blue), 0);
    picker = dialog->showColorPicker();
    // After Cancel two colours differ: the confirmed green, which the template keeps, and the last
    // picked blue, at which the picker opens.
    EXPECT_EQ(picker->chooser()->currentColor(), blue) << "the picker opens at the last pick";
    picker->reject();
}

TEST_F(SubtitleDialogTest, TheLabelTakesThirtyCharactersAndADoubleClickStartsEditingOnlyOnce) {
    SubtitleDialog* dialog = open();
    QTest::mouseDClick(dialog->labelView(), Qt::LeftButton);
    ASSERT_TRUE(dialog->isEditingLabel());
    QLineEdit* field = dialog->labelField();
    ASSERT_NE(field, nullptr);
    EXPECT_TRUE(waitUntil([&] { return field->hasFocus(); }));
    QTest::keyClicks(field, QString(40, QLatin1Char('x')));
    // Forty characters are typed and the last ten are dropped.
    EXPECT_EQ(field->text().size(), 30);
    QTest::mouseDClick(dialog->labelRow(), Qt::LeftButton);
    // The same pointer means the field was not replaced, so the typed text and the cursor survive
    // the second double click.
    EXPECT_EQ(dialog->labelField(), field) << "already editing: nothing changes";

    // Switched off, the typed label shows as plain text and is still what Create hands over.
    click(dialog->labelCheckBox());
    EXPECT_FALSE(dialog->isEditingLabel());
    EXPECT_EQ(dialog->labelView()->text(), QString(30, QLatin1Char('x')));
    EXPECT_EQ(dialog->labelView()->textFormat(), Qt::PlainText);
    click(dialog->createButton());
    ASSERT_EQ(made_.size(), 1U);
    EXPECT_EQ(made_.front().name, QString(30, QLatin1Char('x')));
}

TEST_F(SubtitleDialogTest, AFamilyThatIsNotInstalledGivesWayToTheFirstInstalledOneWhichIsKept) {
    // Set before open(), so that the dialog starts out with a family missing from the list it is
    // given.
    SubtitleDialog::keptValues().fontFamily = QStringLiteral("No Such Family");
    const QList<FontData> fonts{FontData{QStringLiteral("Beta Sans")},
                                FontData{QStringLiteral("Alpha Serif")}};
    SubtitleDialog* dialog = open(fonts);
    // Beta comes first in the list handed over, yet Alpha is chosen: first means first by name,
    // not by the given order. That also makes Beta Sans row 1 of the menu below.
    ASSERT_TRUE(
        waitUntil([&] { return dialog->currentTemplate().fontFamily == QStringLiteral("Alpha Serif"); }));
    EXPECT_EQ(dialog->fontSelector()->shownFamily(), QStringLiteral("Alpha Serif"));
    // The replacement is kept without Create being pressed, so the next opening would start with
    // an installed family.
    EXPECT_EQ(SubtitleDialog::keptValues().fontFamily, QStringLiteral("Alpha Serif"));
    ASSERT_TRUE(chooseRow(dialog->fontSelector()->menu(), 1));
    EXPECT_EQ(dialog->currentTemplate().fontFamily, QStringLiteral("Beta Sans"));
    EXPECT_EQ(dialog->preview()->font().families().value(0), QStringLiteral("Beta Sans"));
}

TEST_F(SubtitleDialogTest, UnderlineAndStrikeOutTogetherDrawBothLinesAndTheDialogGrowsWithTheSize) {
    SubtitleDialog* dialog = open();
    // Taken at the default size of 24. Going to 72 adds 48 px of text height, so growth of more
    // than 30 shows that the dialog follows its preview while the width stays fixed.
    const int before = dialog->height();
    click(dialog->styleButton(Style::Underline));
    click(dialog->styleButton(Style::StrikeOut));
    EXPECT_TRUE(dialog->preview()->font().underline());
    EXPECT_TRUE(dialog->preview()->font().strikeOut());
    ASSERT_TRUE(chooseRow(dialog->sizeBox(), sizeRow("72")));
    EXPECT_GT(dialog->height(), before + 30) << "as high as its content";
    EXPECT_EQ(dialog->width(), SubtitleDialog::kWidth);
}

}  // namespace

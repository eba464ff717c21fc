// The font selector sorts the installed families by code units, falls back to the first family and reports
// it when the selected one is not installed, reports a chosen row, and draws each row's name and sample in
// the faces its character class calls for.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontDatabase>
#include <QSignalSpy>
#include <QTest>

#include "support/qt_environment.h"
#include "ui/widget/font/cjk_font_family.h"
#include "ui/widget/font/font_sizes.h"
#include "ui/widget/font/system_font_selector.h"

inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace cutloom {
namespace {

[[maybe_unused]] ::testing::Environment* const qtEnvironment =
    ::testing::AddGlobalTestEnvironment(new embedder::testing::QtEnvironment("app_ui_parts_font_selector"));

QList<FontData> installed() {
    return {{QStringLiteral("WenQuanYi Micro Hei"), FontData::kSimplifiedChinese},
            {QStringLiteral("arial"), FontData::kOrdinary},
            {QStringLiteral("DejaVu Sans"), FontData::kOrdinary},
            {QStringLiteral(u"\u00c4rger"), FontData::kOrdinary},
            {QStringLiteral("Zapf"), FontData::kSymbol},
            {QStringLiteral("abc"), FontData::kOrdinary}};
}

QStringList names(const QList<FontData>& fonts) {
    QStringList all;
    for (const FontData& font : fonts)
        all.append(font.familyName);
    return all;
}

// Takes the first argument of each recorded signal, in the order of sending.
QStringList reports(const QSignalSpy& spy) {
    QStringList all;
    for (const QList<QVariant>& call : spy)
        all.append(call.first().toString());
    return all;
}

TEST(SystemFontSelector, SortsByCodeUnitsUpperCaseFirst) {
    const SystemFontSelector selector(installed(), QStringLiteral("abc"));
    EXPECT_EQ(names(selector.fonts()), (QStringList{"DejaVu Sans", "WenQuanYi Micro Hei", "Zapf", "abc",
                                                    "arial", QStringLiteral(u"\u00c4rger")}));
    // The menu must hold the same order as the selector, or a row index would stand for a
    // different family in each.
    EXPECT_EQ(names(selector.menu()->items()), names(selector.fonts()));
}

TEST(SystemFontSelector, AnInstalledSelectionIsShownAndNotReported) {
    SystemFontSelector selector(installed(), QStringLiteral("Zapf"));
    QSignalSpy chosen(&selector, &SystemFontSelector::familyChosen);
    // A report would be queued, so the events are processed before the count; otherwise 0 would be
    // found in either case.
    QCoreApplication::processEvents();
    EXPECT_EQ(selector.shownFamily(), QStringLiteral("Zapf"));
    EXPECT_EQ(selector.menu()->currentIndex(), 2);
    EXPECT_EQ(chosen.count(), 0);
}

TEST(SystemFontSelector, AMissingSelectionShowsAndReportsTheFirstFamily) {
    for (const std::optional<QString>& selected :
         {std::optional<QString>(QStringLiteral("微软雅黑")), std::optional<QString>(std::nullopt)}) {
        SystemFontSelector selector(installed(), selected);
        QSignalSpy chosen(&selector, &SystemFontSelector::familyChosen);
        EXPECT_EQ(selector.shownFamily(), QStringLiteral("DejaVu Sans"));
        // The fallback is visible at once but reported through the event loop. An owner can
        // connect only after the constructor has returned and would miss a signal sent from inside
        // it.
        EXPECT_EQ(chosen.count(), 0) << "reported once the owner has connected";
        QCoreApplication::processEvents();
        EXPECT_EQ(reports(chosen), QStringList{"DejaVu Sans"});

        // Shown again (the owner's value comes back): an installed one now, then a missing one again.
        selector.setSelectedFamily(QStringLiteral("arial"));
        selector.setSelectedFamily(QStringLiteral("Gone"));
        QCoreApplication::processEvents();
        // One more report than before: arial is installed and gives none, and Gone falls back to
        // the first family again. The same fallback is reported a second time although its name
        // has not changed.
        EXPECT_EQ(reports(chosen), (QStringList{"DejaVu Sans", "DejaVu Sans"}));
    }
}

TEST(SystemFontSelector, WithoutFamiliesItShowsNothingAndReportsNothing) {
    SystemFontSelector selector({}, QStringLiteral("Arial"));
    QSignalSpy chosen(&selector, &SystemFontSelector::familyChosen);
    QCoreApplication::processEvents();
    // There is no first family to fall back to, so the shown family is empty and there is nothing
    // to report.
    EXPECT_EQ(selector.shownFamily(), std::nullopt);
    EXPECT_EQ(chosen.count(), 0);
}

TEST(SystemFontSelector, ChoosingARowReportsItsFamily) {
    QWidget window;
    window.setGeometry(100, 100, 500, 500);
    SystemFontSelector selector(installed(), QStringLiteral("abc"), &window);
    selector.move(10, 10);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QSignalSpy chosen(&selector, &SystemFontSelector::familyChosen);

    EXPECT_EQ(selector.menu()->size(), QSize(200, 28));
    selector.menu()->open();
    DropDownList* list = selector.menu()->list();
    ASSERT_NE(list, nullptr);
    // The list is wider than its 200 px box. Six rows of 24 px take 144 px, well within the height
    // of 240, so nothing scrolls.
    EXPECT_EQ(list->size(), QSize(300, 240));
    EXPECT_EQ(list->rowHeight(), 24);
    EXPECT_EQ(list->scrollOffset(), 0) << "six rows fit";
    // Row 4 is arial in the sorted order; in the order of installed() it would be another family.
    const QPoint row = list->rowRect(4).center();
    QTest::mouseMove(list->rowArea(), row);
    QTest::mouseClick(list->rowArea(), Qt::LeftButton, {}, row);
    QCoreApplication::processEvents();
    EXPECT_EQ(reports(chosen), QStringList{"arial"});
}

TEST(SystemFontSelector, WidthAndListHeightComeFromTheOwner) {
    const SystemFontSelector selector(installed(), QStringLiteral("abc"),
                                      SystemFontSelector::Options{180, 200});
    EXPECT_EQ(selector.menu()->size(), QSize(180, 28));
    // Only the width and the height of the list come from the owner; the box stays 28 high.
    // menuHeight is optional, so the comparison fails as well if it is not set.
    EXPECT_EQ(selector.menu()->geometry().menuHeight, 200);
}

TEST(FontMenuRowPainter, DrawsTheNameAndASampleInTheFacesOfTheFamilysClass) {
    const FontMenuRowPainter painter;
    const QString defaultFamily = QApplication::font().family();
    struct Case {
        FontData font;
        bool nameInOwnFace;
        QString sample;
    };
    // NumberOnly and DejaVu Sans have the same class but differ in the face of their name, so the
    // family name counts beside the class. The space at the start of each sample separates it from
    // the name drawn before it.
    const Case cases[] = {
        {{QStringLiteral("Zapf Dingbats"), FontData::kSymbol}, false, QStringLiteral(" AaBbZz")},
        {{QStringLiteral("NumberOnly"), FontData::kOrdinary}, false, QStringLiteral(" AaBbZz")},
        {{QStringLiteral("WenQuanYi Micro Hei"), FontData::kSimplifiedChinese},
         true,
         QStringLiteral(" 中文范例")},
        {{QStringLiteral("Ming"), FontData::kTraditionalChinese}, true, QStringLiteral(" 中文範例")},
        {{QStringLiteral("DejaVu Sans"), FontData::kOrdinary}, true, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.font.familyName.toStdString());
        const FontMenuRowPainter::Runs runs = painter.runsFor(c.font);
        EXPECT_EQ(runs.name, c.font.familyName);
        // The first entry is the face asked for and the last is the fallback for characters it
        // lacks, so the order of the families matters. A name not drawn in its own face uses the
        // application's font, while the sample font begins with the family itself.
        EXPECT_EQ(runs.nameFont.families().first(), c.nameInOwnFace ? c.font.familyName : defaultFamily);
        EXPECT_EQ(runs.sample, c.sample);
        EXPECT_EQ(runs.sampleFont.families().first(), c.font.familyName);
        for (const QFont& font : {runs.nameFont, runs.sampleFont}) {
            EXPECT_EQ(font.pixelSize(), 14);
            EXPECT_EQ(font.weight(), QFont::Medium);
            // The family is empty where fontconfig knows none; then there is no fallback to
            // expect.
            if (!cjkSansFamily().isEmpty()) {
                EXPECT_EQ(font.families().last(), cjkSansFamily()) << "the fallback";
            }
        }
    }
}

TEST(FontSizes, AreTheTwentyOneSizesInOrder) {
    // The sizes are strings but stand in numeric order. Sorting them as text would put "10" before
    // "6".
    EXPECT_EQ(fontSizes(), (QStringList{"6",  "7",  "8",  "9",  "10", "12", "14", "16", "18", "20", "22",
                                        "24", "26", "28", "36", "48", "64", "72", "84", "96", "120"}));
}

TEST(CjkSansFamily, IsOneInstalledFamilyName) {
    const QString family = cjkSansFamily();
    // The skip leaves the test at this point, so the checks below run only with a real name.
    if (family.isEmpty()) GTEST_SKIP() << "fontconfig knows no CJK sans family here";
    // fontconfig can give several names for one family, separated by commas; such a string would
    // match no entry in Qt's list of families.
    EXPECT_FALSE(family.contains(QLatin1Char(',')));
    EXPECT_TRUE(QFontDatabase::families().contains(family)) << family.toStdString();
}

}  // namespace
}  // namespace cutloom

// The combo box and the drop-down menu: where their list opens and how high, the drop-down's scroll to the
// current value, hover and choice by pointer and keys, closing by a click outside, and the cases where they
// never open.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPainter>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include "support/qt_environment.h"
#include "ui/widget/parts/coustom_drop_down_menu.h"
#include "ui/widget/parts/custom_combo_box.h"

// gtest finds a PrintTo by argument-dependent lookup, so this one stays in the global namespace
// beside QString; moved into cutloom it would no longer be picked up for QString values.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace cutloom {
namespace {

// Registration happens while statics are initialised, before the tests run. gtest takes ownership
// of the environment, so nothing here may delete it; the variable exists to give the call a place
// to run.
[[maybe_unused]] ::testing::Environment* const qtEnvironment =
    ::testing::AddGlobalTestEnvironment(new embedder::testing::QtEnvironment("app_ui_parts_choosers"));

// The items are 0 to count - 1, so each item equals its row index and a test can compare a chosen
// item with the row it clicked. A count of 0 gives an empty list.
QList<int> numbers(int count) {
    QList<int> items;
    for (int i = 0; i < count; ++i)
        items.append(i);
    return items;
}

void paintNumber(QPainter& painter, const QRect& row, const int& item, bool hovered) {
    painter.fillRect(row, hovered ? Qt::blue : Qt::lightGray);
    painter.drawText(row, Qt::AlignCenter, QString::number(item));
}

// A window of 400 x 500 at a known place, with a control at (20, 40).
class ChooserTest : public ::testing::Test {
  protected:
    // The window has to be active before a test sends keys or opens a popup. A failed ASSERT in
    // SetUp makes gtest skip the test body, so no test runs against an inactive window.
    void SetUp() override {
        window_.setGeometry(100, 100, 400, 500);
        window_.show();
        QApplication::setActiveWindow(&window_);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window_));
    }

    // A child added to a window that is already visible stays hidden until it is shown itself.
    // Processing the events afterwards delivers what the move and the show posted, so the tests
    // map coordinates from a settled position.
    void place(QWidget* control) {
        control->move(20, 40);
        control->show();
        QCoreApplication::processEvents();
    }

    // Clicks the middle of a row of the open list and lets the queued choice arrive.
    static void clickRow(DropDownList* list, int index) {
        // The row's rectangle is in the coordinates of rowArea(), which is why both mouse events
        // go to that widget and not to the list. The choice is delivered through the event loop,
        // and its handler may delete the control together with its list, so a caller must not rely
        // on the list pointer after this returns.
        const QPoint middle = list->rowRect(index).center();
        QTest::mouseMove(list->rowArea(), middle);
        QTest::mouseClick(list->rowArea(), Qt::LeftButton, {}, middle);
        QCoreApplication::processEvents();
    }

    // Parent of the controls that the tests create with new; those still alive are deleted with it
    // at the end of the test.
    QWidget window_;
};

using DropDown = CoustomDropDownMenu<int>;

// Builds a 105 x 26 box with 24 px rows. Without a menuHeight the list finds its own height, and
// the empty third geometry value, menuWidth, makes it as wide as the box. The default onChange
// ignores the choice, for tests that look at geometry or at opening alone.
DropDown::Options dropDownOptions(
    int count, std::optional<int> value, std::optional<int> menuHeight,
    std::function<void(const int&)> onChange = [](const int&) {}) {
    DropDown::Options options;
    options.onChange = std::move(onChange);
    options.geometry = {QSize(105, 26), menuHeight, std::nullopt};
    options.value = value;
    options.items = numbers(count);
    options.itemHeight = 24;
    options.paintItem = paintNumber;
    return options;
}

// One row of the scroll table: how many items the list has, the current value, and the scroll
// offset in pixels expected right after opening.
struct ScrollCase {
    const char* name;
    int count;
    std::optional<int> value;
    int offset;
};

// Declared in the namespace of ScrollCase so that gtest finds it; a failing case is then shown by
// its name and not as raw bytes.
void PrintTo(const ScrollCase& c, std::ostream* os) {
    *os << c.name;
}

// WithParamInterface adds the parameter alone. TestWithParam would bring in ::testing::Test a
// second time, next to the one inherited through ChooserTest.
class DropDownScroll : public ChooserTest, public ::testing::WithParamInterface<ScrollCase> {};

// A list 240 high (238 inside its border) of 24 px rows.
TEST_P(DropDownScroll, OpensAtTheCurrentValue) {
    const ScrollCase& c = GetParam();
    auto* menu = new DropDown(dropDownOptions(c.count, c.value, 240), &window_);
    place(menu);
    menu->open();
    ASSERT_TRUE(menu->isOpen());
    EXPECT_EQ(menu->list()->height(), 240);
    // Row 20 starts at 20 x 24 = 480. With 30 rows the content is 720 high and can scroll by 720 -
    // 238 = 482, so 480 is reached. With 25 rows it is 600 high and the limit is 362, so the
    // offset stops there.
    EXPECT_EQ(menu->list()->scrollOffset(), c.offset);
}

// Value 0 is already at the top, 99 is not among the 30 items, and the last case has no value, so
// these three expect offset 0. The names become part of the test names and must therefore be
// unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Cases, DropDownScroll,
                         ::testing::Values(ScrollCase{"ToTheValue", 30, 20, 480},
                                           ScrollCase{"ToTheEndWhenNearer", 25, 20, 25 * 24 - 238},
                                           ScrollCase{"NotForTheFirst", 30, 0, 0},
                                           ScrollCase{"NotForAValueNotListed", 30, 99, 0},
                                           ScrollCase{"NotWithoutValue", 30, std::nullopt, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ChooserTest, TheDropDownListOpens1pxBelowTheBoxAsWideAsTheMenu) {
    auto options = dropDownOptions(5, 2, std::nullopt);
    auto* plain = new DropDown(options, &window_);
    place(plain);
    plain->open();
    // The box covers the rows 0 to height() - 1, so y = height() is the first row below it. One
    // more pixel leaves the 1 px gap, and the list is 5 x 24 = 120 high plus 2 for its border.
    const QPoint boxBottomLeft = plain->mapToGlobal(QPoint(0, plain->height()));
    EXPECT_EQ(plain->list()->geometry(), QRect(boxBottomLeft + QPoint(0, 1), QSize(105, 5 * 24 + 2)));
    // The first list is closed before the second control is placed at the same spot, so the two
    // popups are not open together.
    plain->closeList();

    // An explicit menuWidth takes the place of the box width; the box itself keeps its 105 px.
    options.geometry.menuWidth = 300;
    auto* wide = new DropDown(options, &window_);
    place(wide);
    wide->open();
    EXPECT_EQ(wide->list()->width(), 300);
}

TEST_F(ChooserTest, AListWithoutAHeightEndsAtTheBottomOfTheWindow) {
    auto* menu = new DropDown(dropDownOptions(100, 0, std::nullopt), &window_);
    place(menu);
    menu->open();
    const QPoint top = menu->list()->geometry().topLeft();
    // The 100 rows would need 2400 px. The list starts at 40 + 26 + 1 = 67 in a window 500 high,
    // so 433 px remain for it and the other rows have to be scrolled to.
    EXPECT_EQ(top.y() + menu->list()->height(), window_.mapToGlobal(QPoint(0, window_.height())).y());
    EXPECT_GT(menu->list()->maxScrollOffset(), 0) << "the rest scrolls";
}

TEST_F(ChooserTest, ChoosingARowReportsItsItemAndCloses) {
    QList<int> chosen;
    auto* menu = new DropDown(
        dropDownOptions(10, 3, std::nullopt, [&](const int& item) { chosen.append(item); }), &window_);
    place(menu);
    QTest::mouseClick(menu, Qt::LeftButton);
    ASSERT_TRUE(menu->isOpen());
    DropDownList* list = menu->list();
    QTest::mouseMove(list->rowArea(), list->rowRect(6).center());
    // Moving the pointer marks the row before any button is pressed, so hover is checked apart
    // from the click that follows.
    EXPECT_EQ(list->hoveredIndex(), 6);
    clickRow(list, 6);
    EXPECT_FALSE(menu->isOpen());
    EXPECT_EQ(chosen, QList<int>{6});
    // The control reports the item and leaves its own value alone: the 3 given in the options is
    // still there after row 6 was chosen. An owner that wants the new value shown has to set it.
    EXPECT_EQ(menu->value(), 3) << "the owner sets the new value";
}

TEST_F(ChooserTest, TheKeysOpenMoveAndChoose) {
    QList<int> chosen;
    auto* menu = new DropDown(
        dropDownOptions(10, 0, std::nullopt, [&](const int& item) { chosen.append(item); }), &window_);
    place(menu);
    menu->setFocus();
    QTest::keyClick(menu, Qt::Key_Space);
    ASSERT_TRUE(menu->isOpen());
    // Opening marks no row, even though the value 0 is in the list; -1 stands for no hovered row.
    EXPECT_EQ(menu->list()->hoveredIndex(), -1);
    // The first Down goes from no row to row 0, the next two to rows 1 and 2, and Up returns to
    // row 1. The keys are sent to the list, which handles them while it is open.
    QTest::keyClick(menu->list(), Qt::Key_Down);
    QTest::keyClick(menu->list(), Qt::Key_Down);
    QTest::keyClick(menu->list(), Qt::Key_Down);
    QTest::keyClick(menu->list(), Qt::Key_Up);
    EXPECT_EQ(menu->list()->hoveredIndex(), 1);
    QTest::keyClick(menu->list(), Qt::Key_Return);
    // The choice is queued, so the callback has run for certain only after the events are
    // processed.
    QCoreApplication::processEvents();
    EXPECT_EQ(chosen, QList<int>{1});

    QTest::keyClick(menu, Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(menu->isOpen());
    QTest::keyClick(menu->list(), Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_FALSE(menu->isOpen());
    // Escape closes the list without adding a choice, so the 1 from the first round is still the
    // single entry.
    EXPECT_EQ(chosen, QList<int>{1});
}

TEST_F(ChooserTest, AClickOutsideClosesTheListWithoutAChoice) {
    QList<int> chosen;
    auto* menu = new DropDown(
        dropDownOptions(10, 0, std::nullopt, [&](const int& item) { chosen.append(item); }), &window_);
    place(menu);
    QSignalSpy closed(menu, &ListChooser::closed);
    menu->open();
    // While a popup is open Qt sends mouse input to it, wherever the pointer is. The clicks below
    // are therefore addressed to the list, with positions that lie outside its rectangle.
    ASSERT_EQ(QApplication::activePopupWidget(), menu->list());
    // Outside the list: on the window at its right, then on the box itself (which must not reopen it).
    QTest::mouseClick(menu->list(), Qt::LeftButton, {}, QPoint(menu->list()->width() + 150, 10));
    QCoreApplication::processEvents();
    EXPECT_FALSE(menu->isOpen());
    EXPECT_EQ(closed.count(), 1);
    menu->open();
    // Seen from the list, the box lies above it: the centre of the box is at y = 12 and the list
    // starts at y = 27, which gives y = -15. The press must close the list and not pass on to the
    // box as a fresh click that opens it again.
    const QPoint onBox = menu->list()->mapFromGlobal(menu->mapToGlobal(menu->rect().center()));
    QTest::mouseClick(menu->list(), Qt::LeftButton, {}, onBox);
    QCoreApplication::processEvents();
    EXPECT_FALSE(menu->isOpen());
    EXPECT_TRUE(chosen.isEmpty());
    // A popup left behind would go on taking the mouse input of the window.
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

// Both ways in are tried, the click and a direct call of open(), because the enabled option has to
// hold for the program as well as for the user.
TEST_F(ChooserTest, ADisabledDropDownNeverOpens) {
    auto options = dropDownOptions(10, 0, std::nullopt);
    options.enabled = false;
    auto* menu = new DropDown(options, &window_);
    place(menu);
    QTest::mouseClick(menu, Qt::LeftButton);
    menu->open();
    EXPECT_FALSE(menu->isOpen());
}

TEST_F(ChooserTest, DeletingTheControlRemovesItsList) {
    for (const bool combo : {false, true}) {
        // A QPointer turns null when its object is deleted, so the checks below can ask whether
        // the control and its list are gone without touching freed memory.
        QPointer<ListChooser> control;
        if (combo) {
            CustomComboBox<int>::Options options;
            options.items = numbers(4);
            options.paintItem = paintNumber;
            options.onChange = [](const int&) {};
            control = new CustomComboBox<int>(std::move(options), &window_);
        } else {
            control = new DropDown(dropDownOptions(4, 0, 100), &window_);
        }
        place(control);
        control->resize(100, 28);
        control->open();
        QPointer<DropDownList> list = control->list();
        // Makes sure that a list exists first; without this the null check after the delete would
        // pass for a control that had never opened one.
        ASSERT_TRUE(list);
        delete control;
        EXPECT_FALSE(list);
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    }
}

TEST_F(ChooserTest, TheOwnerMayDeleteTheControlWhenItChooses) {
    // Declared before the control is created because the callback captures it by reference and
    // reads it when the choice arrives. The control is deleted inside its own onChange call, so it
    // may not use its members once that call returns.
    QPointer<DropDown> menu;
    menu =
        new DropDown(dropDownOptions(5, 0, std::nullopt, [&](const int&) { delete menu.data(); }), &window_);
    place(menu);
    menu->open();
    clickRow(menu->list(), 2);
    EXPECT_FALSE(menu);
}

TEST_F(ChooserTest, TheDropDownShowsTheValuesText) {
    CoustomDropDownMenu<QString>::Options options;
    options.items = {QStringLiteral("12"), QStringLiteral("14")};
    options.value = QStringLiteral("14");
    CoustomDropDownMenu<QString> sizes(options);
    // The index comes from finding the value among the items: "14" is the second one. The menu is
    // never shown, so the lookup does not depend on opening the list.
    EXPECT_EQ(sizes.currentIndex(), 1);
    auto named = dropDownOptions(3, 2, std::nullopt);
    // Items that are not strings get their text through textOf. The box keeps the size from the
    // options whatever the texts are.
    named.textOf = [](const int& item) { return QStringLiteral("item %1").arg(item); };
    EXPECT_EQ(DropDown(named).size(), QSize(105, 26));
}

class ComboBoxTest : public ChooserTest {
  protected:
    // Without withOnChange the callback stays empty, which is the state that keeps the box closed.
    // paintFace records the highlighted flag of each paint, so the tests can check what was drawn
    // as well as what isHighlighted() answers.
    CustomComboBox<int>* make(bool withOnChange) {
        CustomComboBox<int>::Options options;
        options.paintFace = [this](QPainter& painter, const QRect& face, bool highlighted) {
            faces_.append(highlighted);
            painter.fillRect(face, highlighted ? Qt::darkGray : Qt::gray);
        };
        options.items = numbers(3);
        options.itemHeight = 28;
        options.paintItem = paintNumber;
        if (withOnChange) options.onChange = [this](const int& item) { chosen_.append(item); };
        auto* box = new CustomComboBox<int>(std::move(options), &window_);
        box->resize(150, 30);
        place(box);
        return box;
    }

    // One entry for each paint of the face, in order. Tests clear it before a repaint to drop the
    // entries of earlier paints.
    QList<bool> faces_;
    QList<int> chosen_;
};

TEST_F(ComboBoxTest, OpensItsList2pxBelowTheFaceAsWideAsTheFace) {
    auto* box = make(true);
    QTest::mouseClick(box, Qt::LeftButton);
    ASSERT_TRUE(box->isOpen());
    // The face is 30 high, so the list begins 32 px below its top edge; its height is 3 x 28 = 84
    // plus 2 for the border.
    EXPECT_EQ(box->list()->geometry(),
              QRect(box->mapToGlobal(QPoint(0, box->height() + 2)), QSize(150, 3 * 28 + 2)));
    EXPECT_TRUE(box->isHighlighted()) << "highlighted while open";
    clickRow(box->list(), 2);
    EXPECT_EQ(chosen_, QList<int>{2});
    EXPECT_FALSE(box->isOpen());
}

TEST_F(ComboBoxTest, WithoutOnChangeItNeverOpens) {
    // Click, open() and the Space key are tried in turn. list() is null at the end, so no list was
    // even created, which is more than a list that was closed again.
    auto* box = make(false);
    QTest::mouseClick(box, Qt::LeftButton);
    box->open();
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Space);
    EXPECT_FALSE(box->isOpen());
    EXPECT_EQ(box->list(), nullptr);
}

TEST_F(ComboBoxTest, TheFaceIsHighlightedWhileThePointerIsOverIt) {
    auto* box = make(true);
    // Enter and leave are sent straight to the box, so the result does not depend on where the
    // real pointer happens to be.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), box->mapToGlobal(QPointF(5, 5)));
    QApplication::sendEvent(box, &enter);
    EXPECT_TRUE(box->isHighlighted());
    faces_.clear();
    // repaint() paints at once and not through the event loop, so exactly one entry is expected
    // after the clear.
    box->repaint();
    EXPECT_EQ(faces_, QList<bool>{true});
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(box, &leave);
    EXPECT_FALSE(box->isHighlighted());
    faces_.clear();
    box->repaint();
    EXPECT_EQ(faces_, QList<bool>{false});
}

}  // namespace
}  // namespace cutloom

// The message box answers with the pressed button's result in button order, none from its close button or
// Esc, and sets a long message beside its sign; the progress box polls its source every 500 ms, shows the
// truncated percentage, and cannot be closed by the user.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <limits>

#include "l10n.h"
#include "message_registry.h"
#include "support/qt_environment.h"
#include "ui/widget/parts/control_painting.h"
#include "ui/widget/parts/dialog_text_button.h"
#include "ui/widget/parts/dialog_title_bar.h"
#include "ui/widget/parts/manual_timer_source.h"
#include "ui/widget/parts/message_dialog.h"
#include "ui/widget/parts/noncancelable_progress_dialog.h"
#include "ui/widget/parts/percent_bar.h"

// Readable failures: gtest prints a QString as its text.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace cutloom {
namespace {

using namespace std::chrono_literals;

[[maybe_unused]] ::testing::Environment* const qtEnvironment =
    ::testing::AddGlobalTestEnvironment(new embedder::testing::QtEnvironment("app_ui_parts_dialogs"));

// The texts of a box as the works controller builds it: OK answers 1, Cancel answers 0.
MessageDialog::Options okCancel(QSize size = QSize(280, 140),
                                const QString& message = QStringLiteral("Delete?")) {
    // Nothing is loaded into the registry, so the texts are its defaults; the tests below compare
    // them as Hint, OK and Cancel. The order of the button list is also the order in the box, and
    // each number is the result its button answers with.
    const intl::MessageRegistry registry;
    const intl::S s(registry);
    return MessageDialog::Options{size, s.hint(), message, {{s.confirm(), 1}, {s.cancel(), 0}}};
}

TEST(MessageDialog, ShowsTheButtonsInOrderAtTheRightEndOfTheBar) {
    QWidget window;
    window.resize(800, 600);
    window.show();
    MessageDialog box(okCancel(), &window);
    box.open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));

    EXPECT_EQ(box.size(), QSize(280, 140));
    EXPECT_TRUE(box.isModal());
    EXPECT_TRUE(box.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(box.titleBar()->title(), QStringLiteral("Hint"));
    const QList<DialogTextButton*> buttons = box.buttons();
    ASSERT_EQ(buttons.size(), 2);
    EXPECT_EQ(buttons[0]->text(), QStringLiteral("OK"));
    EXPECT_EQ(buttons[1]->text(), QStringLiteral("Cancel"));
    const QRect ok = buttons[0]->geometry();
    const QRect cancel = buttons[1]->geometry();
    // QRect::right() is the last column inside the rectangle, so the gap needs the extra - 1: a
    // button ending at column 179 and the next one starting at 190 are 190 - 179 - 1 = 10 apart.
    EXPECT_EQ(cancel.left() - ok.right() - 1, 10) << "10 px apart";
    EXPECT_EQ(buttons[1]->parentWidget()->width() - cancel.right() - 1, 10) << "at the right end";
    for (const QRect& button : {ok, cancel}) {
        EXPECT_GE(button.width(), 80);
        EXPECT_GE(button.height(), 30);
    }
    // Centred over the window.
    EXPECT_LE((box.frameGeometry().center() - window.frameGeometry().center()).manhattanLength(), 2);
}

// The ways in which the user can end the box.
enum class Close { Ok, Cancel, CloseButton, Escape, EnterOnFocusedButton };

// An empty answer means that the box was closed without a button. It has to stay distinct from 0,
// which is the result of Cancel.
struct AnswerCase {
    const char* name;
    Close close;
    std::optional<int> answer;
};

void PrintTo(const AnswerCase& c, std::ostream* os) {
    *os << c.name;
}

class MessageDialogAnswer : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(MessageDialogAnswer, AnswersWithTheButtonsResultOrNone) {
    const AnswerCase& c = GetParam();
    QWidget window;
    window.show();
    MessageDialog box(okCancel(), &window);
    // The spy is connected before the box opens, so an answer sent at any later moment is counted.
    QSignalSpy answered(&box, &MessageDialog::answered);
    box.open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));

    switch (c.close) {
        case Close::Ok:
            QTest::mouseClick(box.buttons()[0], Qt::LeftButton);
            break;
        case Close::Cancel:
            QTest::mouseClick(box.buttons()[1], Qt::LeftButton);
            break;
        case Close::CloseButton:
            QTest::mouseClick(box.titleBar()->closeButton(), Qt::LeftButton);
            break;
        case Close::Escape:
            QTest::keyClick(&box, Qt::Key_Escape);
            break;
        case Close::EnterOnFocusedButton:
            // Cancel is the second button, so the expected 0 shows that Enter presses the button
            // with the focus and not simply the first one.
            box.buttons()[1]->setFocus();
            QTest::keyClick(box.buttons()[1], Qt::Key_Return);
            break;
    }
    EXPECT_FALSE(box.isVisible());
    EXPECT_EQ(box.answer(), c.answer);
    // Exactly one signal is allowed for each way of closing. This is an ASSERT because the next
    // line reads the first entry, which must exist.
    ASSERT_EQ(answered.count(), 1);
    EXPECT_EQ(answered.first().first().value<std::optional<int>>(), c.answer);
}

INSTANTIATE_TEST_SUITE_P(AllWays, MessageDialogAnswer,
                         ::testing::Values(AnswerCase{"Ok", Close::Ok, 1},
                                           AnswerCase{"Cancel", Close::Cancel, 0},
                                           AnswerCase{"CloseButton", Close::CloseButton, std::nullopt},
                                           AnswerCase{"Escape", Close::Escape, std::nullopt},
                                           AnswerCase{"Enter", Close::EnterOnFocusedButton, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MessageDialog, AskWaitsForTheAnswer) {
    QWidget window;
    window.show();
    // ask() does not return until the box is answered, so the click has to be scheduled
    // beforehand; the zero timer fires once ask() runs its event loop. The box belongs to ask(),
    // so the test reaches it as the active modal widget.
    QTimer::singleShot(0, [] {
        auto* box = qobject_cast<MessageDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        QTest::mouseClick(box->buttons()[1], Qt::LeftButton);
    });
    EXPECT_EQ(MessageDialog::ask(&window, okCancel()), std::optional<int>(0));
}

// A message whose one-line width reaches the box width minus 50 sits beside the sign at the left and
// wraps; a narrower one is centred with its sign on one line.
TEST(MessageDialog, WrapsAMessageOnlyWhenItIsTooWideForOneCentredLine) {
    // The text has to be measured in the font that the box uses for its message; with another font
    // the two strings would no longer lie on either side of the limit.
    const QFontMetrics metrics(controlFont(12));
    QString below;
    QString reaching;
    // Adds one m at a time. The limit is the box width less 50, 280 - 50 = 230. If an m were 10 px
    // wide, below would end with 22 of them (220 px) and reaching would take 23 (230 px), so the
    // pair tests the limit to within one letter.
    for (QString text = QStringLiteral("m"); reaching.isEmpty(); text += QLatin1Char('m')) {
        (metrics.horizontalAdvance(text) >= 230 ? reaching : below) = text;
    }
    ASSERT_LT(metrics.horizontalAdvance(below), 230);

    for (const bool wide : {false, true}) {
        SCOPED_TRACE(wide ? "wide" : "narrow");
        MessageDialog box(okCancel(QSize(280, 140), wide ? reaching : below), nullptr);
        box.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
        EXPECT_EQ(box.wrapsMessage(), wide);
        EXPECT_EQ(box.messageLabel()->wordWrap(), wide);
        const QWidget* area = box.messageLabel()->parentWidget();
        const QRect sign = box.warningSignView()->geometry();
        const QRect label = box.messageLabel()->geometry();
        EXPECT_EQ(sign.size(), QSize(30, 30));
        EXPECT_LT(sign.right(), label.left());
        if (wide) {
            EXPECT_EQ(sign.left(), 10) << "at the left edge";
            // The last column of the area is width() - 1; a margin of 10 px puts the right edge of
            // the label at width() - 11.
            EXPECT_EQ(label.right(), area->width() - 11) << "the text takes the rest";
        } else {
            // The space left of the sign is compared with the space right of the label. An odd
            // remainder cannot be split evenly, hence the tolerance.
            EXPECT_NEAR(sign.left(), area->width() - 1 - label.right(), 2) << "centred";
        }
    }
}

TEST(MessageDialog, ShowsTheMessageAsPlainText) {
    // A message can contain a file name with characters that look like markup. As rich text the
    // tags would vanish and the name would appear in bold; as plain text it is shown as written.
    MessageDialog box(okCancel(QSize(280, 140), QStringLiteral("<b>a.mp4</b>")), nullptr);
    EXPECT_EQ(box.messageLabel()->textFormat(), Qt::PlainText);
}

TEST(NoncancelableProgressDialog, PollsItsSourceEvery500ms) {
    // Time passes only through advance(), so the intervals are exact and the test does not wait.
    // The source is declared before the box because the box holds a pointer to it and must be
    // destroyed first.
    ManualTimerSource timers;
    double progress = 0.25;
    int reads = 0;
    NoncancelableProgressDialog box(
        QStringLiteral("Hint"), QStringLiteral("loading..."),
        [&] {
            ++reads;
            return progress;
        },
        nullptr, &timers);
    box.show();
    EXPECT_EQ(box.size(), QSize(360, 160));
    EXPECT_EQ(box.bar()->height(), 26);
    EXPECT_EQ(box.progress(), 0.0) << "0% until the first poll";
    timers.advance(499ms);
    // Showing the box does not read the source. The first read comes when the full 500 ms have
    // passed, at 499 + 1.
    EXPECT_EQ(reads, 0);
    timers.advance(1ms);
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(box.progress(), 0.25);
    // The source is a callback that is asked again at each poll, so the new number appears in the
    // box only at the next one.
    progress = 0.999;
    timers.advance(500ms);
    EXPECT_EQ(box.progress(), 0.999);
    EXPECT_EQ(PercentBar::percentText(box.progress()), QStringLiteral("99%"));

    box.accept();
    EXPECT_FALSE(box.isVisible());
    EXPECT_EQ(timers.activeCount(), 0) << "closing cancels the timer";
    timers.advance(2s);
    // Two more seconds would have been four polls; the count stays at the two made before
    // accept().
    EXPECT_EQ(reads, 2);
}

TEST(NoncancelableProgressDialog, CannotBeClosedByTheUser) {
    ManualTimerSource timers;
    NoncancelableProgressDialog box(
        QStringLiteral("Hint"), QStringLiteral("saving"), [] { return 0.5; }, nullptr, &timers);
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    EXPECT_EQ(box.titleBar()->closeButton(), nullptr);
    EXPECT_TRUE(box.findChildren<QAbstractButton*>().isEmpty()) << "no button at all";
    // The user's ways out are tried one after another: Esc, a close request as the window system
    // would send it, and reject(), which QDialog itself uses for Esc. accept() remains for the
    // program, as the polling test shows.
    QTest::keyClick(&box, Qt::Key_Escape);
    EXPECT_TRUE(box.isVisible());
    EXPECT_FALSE(box.close());
    EXPECT_TRUE(box.isVisible());
    box.reject();
    EXPECT_TRUE(box.isVisible());
    // The refused attempts must not stop the polling either, so the one timer is still running.
    EXPECT_EQ(timers.activeCount(), 1);
}

TEST(PercentBar, ShowsTheTruncatedPercentage) {
    struct Case {
        double progress;
        const char* text;
    };
    // Percentages are cut off and not rounded, so 100% appears only when the work is complete:
    // 0.999 gives 99.9 and shows 99%. Values outside 0 to 1 are brought to the nearer end. NaN
    // compares false with every number, so it needs a case of its own and shows 0%.
    const Case cases[] = {{0, "0%"},      {0.5, "50%"},
                          {0.999, "99%"}, {1, "100%"},
                          {0.29, "28%"},  {-0.5, "0%"},  // 0.29 x 100 is 28.999...
                          {1.5, "100%"},  {std::numeric_limits<double>::quiet_NaN(), "0%"}};
    for (const Case& c : cases) {
        EXPECT_EQ(PercentBar::percentText(c.progress), QString::fromLatin1(c.text)) << c.progress;
    }
}

}  // namespace
}  // namespace cutloom

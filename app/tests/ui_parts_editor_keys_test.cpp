// Text fields marked with keepEditorKeys() keep Space, Z, Y and Enter from the window's shortcuts while
// they have the focus, with or without Control; other keys and unmarked fields go their usual way.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QShortcut>
#include <QTest>
#include <QVBoxLayout>

#include <map>

#include "support/qt_environment.h"
#include "ui/widget/parts/custom_spin_box.h"
#include "ui/widget/parts/editor_keys.h"

// Readable failures: gtest prints a QString as its text.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace cutloom {
namespace {

[[maybe_unused]] ::testing::Environment* const qtEnvironment =
    ::testing::AddGlobalTestEnvironment(new embedder::testing::QtEnvironment("app_ui_parts_editor_keys"));

// The decision needs both a marked widget and one of the editor's keys. Each key is therefore also
// tried with an unmarked field and with no focus widget at all, where nothing may be withheld.
TEST(EditorKeys, TheFilterWithholdsOnlyTheEditorsKeysOfAMarkedFocusWidget) {
    QLineEdit marked;
    QLineEdit plain;
    keepEditorKeys(&marked);
    struct Case {
        int key;
        Qt::KeyboardModifiers modifiers;
        bool editorKey;
    };
    // The key alone decides: Z counts with and without Control, and the main Return key as well as
    // the keypad's Enter. Left and Delete are not withheld, even though a text field uses them.
    const Case cases[] = {
        {Qt::Key_Space, Qt::NoModifier, true},       {Qt::Key_Z, Qt::ControlModifier, true},
        {Qt::Key_Y, Qt::ControlModifier, true},      {Qt::Key_Z, Qt::NoModifier, true},
        {Qt::Key_Return, Qt::ControlModifier, true}, {Qt::Key_Enter, Qt::KeypadModifier, true},
        {Qt::Key_S, Qt::ControlModifier, false},     {Qt::Key_F5, Qt::NoModifier, false},
        {Qt::Key_Left, Qt::NoModifier, false},       {Qt::Key_Delete, Qt::NoModifier, false}};
    for (const Case& c : cases) {
        const QKeyEvent event(QEvent::KeyPress, c.key, c.modifiers);
        EXPECT_EQ(withholdsEditorKey(&marked, event), c.editorKey) << c.key;
        EXPECT_FALSE(withholdsEditorKey(&plain, event)) << c.key;
        EXPECT_FALSE(withholdsEditorKey(nullptr, event)) << c.key;
    }
}

// A window with the editor's shortcuts, a marked field, a spin box and an unmarked field.
class EditorKeysWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        auto* column = new QVBoxLayout(&window_);
        marked_ = new QLineEdit(&window_);
        keepEditorKeys(marked_);
        // The test does not mark the spin box, so the spin box has to mark its inner field itself.
        spinBox_ = new CustomSpinBox({0, 100, 5, std::nullopt}, &window_);
        plain_ = new QLineEdit(&window_);
        column->addWidget(marked_);
        column->addWidget(spinBox_);
        column->addWidget(plain_);
        for (const QKeySequence& keys : kShortcuts) {
            auto* shortcut = new QShortcut(keys, &window_);
            // The sequence is captured by value, so the handler keeps its own copy to name the
            // shortcut that fired.
            QObject::connect(shortcut, &QShortcut::activated, [this, keys] { ++fired_[keys.toString()]; });
        }
        window_.show();
        QApplication::setActiveWindow(&window_);
        // A shortcut with the default context fires only while its window is active, so without
        // this an empty result would prove nothing.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window_));
    }

    // Presses each shortcut's keys in the widget and answers the shortcuts that fired.
    QStringList fire(QWidget* field) {
        field->setFocus();
        fired_.clear();
        for (const QKeySequence& keys : kShortcuts) {
            // Each sequence in the list is a single key press, so its first combination is all of
            // it.
            const QKeyCombination combination = keys[0];
            QTest::keyClick(field, combination.key(), combination.keyboardModifiers());
        }
        QStringList names;
        // The map is ordered by name, so the answer does not follow the order of the presses: F5
        // is pressed before Ctrl+S but listed after it. A shortcut that did not fire has no entry.
        for (const auto& [name, count] : fired_)
            names.append(name);
        return names;
    }

    // The first four are keys that a marked field keeps. F5 and Ctrl+S are there for contrast:
    // they must fire from the same field. The order counts too, because Ctrl+Y comes after Ctrl+Z,
    // so a space taken back by the undo can return through the redo.
    const QList<QKeySequence> kShortcuts{
        QKeySequence(Qt::Key_Space),        QKeySequence(Qt::CTRL | Qt::Key_Z),
        QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence(Qt::CTRL | Qt::Key_Return),
        QKeySequence(Qt::Key_F5),           QKeySequence(Qt::CTRL | Qt::Key_S)};
    QWidget window_;
    QLineEdit* marked_ = nullptr;
    CustomSpinBox* spinBox_ = nullptr;
    QLineEdit* plain_ = nullptr;
    std::map<QString, int> fired_;
};

TEST_F(EditorKeysWindow, AMarkedFieldKeepsTheKeysAndOthersPassOn) {
    EXPECT_EQ(fire(marked_), (QStringList{"Ctrl+S", "F5"}));
    EXPECT_EQ(marked_->text(), QStringLiteral(" ")) << "the field still gets the keys";
}

TEST_F(EditorKeysWindow, TheSpinBoxKeepsTheKeys) {
    // The keys go to the line edit inside the spin box, since that is the widget that has the
    // focus while the user types.
    EXPECT_EQ(fire(spinBox_->field()), (QStringList{"Ctrl+S", "F5"}));
}

TEST_F(EditorKeysWindow, AnUnmarkedFieldLetsControlEnterThrough) {
    // The counterpart of the marked field: the same key fires here, so it is the mark that holds
    // it back. The other keys are not checked because a line edit claims some of them, such as a
    // typed space, without any mark.
    EXPECT_TRUE(fire(plain_).contains(QStringLiteral("Ctrl+Return")));
}

}  // namespace
}  // namespace cutloom

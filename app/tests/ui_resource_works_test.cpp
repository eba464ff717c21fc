// The works page over the real settings model and real files: rows with name, date and path, the list read
// again when the hovered or edited row changes, the row menu (open, rename, reveal, load, remove), and
// renaming: a valid name, a refused character, the same name, an existing file of the new name (never
// replaced), an empty name, the open project's path following, the 30-character field.
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpression>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app_config/app_config.h"
#include "app_config/local_file.h"
#include "app_config/local_path.h"
#include "ui/view_model/app_model.h"
#include "ui/widget/parts/editor_keys.h"
#include "ui/widget/resource/last_picked_directory.h"
#include "ui/widget/resource/resource_work_page.h"
#include "ui/widget/resource/works_row.h"
#include "ui_resource_support.h"

namespace {

using namespace resourcetest;

// The comma expression registers the environment while namespace-scope variables are initialized,
// before any test runs, and leaves true in the constant. GoogleTest takes ownership of the
// environment, so nothing here deletes it.
[[maybe_unused]] const bool g_environment =
    (::testing::AddGlobalTestEnvironment(new UiEnvironment("ui_resource_works")), true);

// Each test starts from three project files listed in the settings in the order alpha, beta,
// gamma, so row indices 0 to 2 name them until a test changes the list. The page's services are
// replaced by lambdas that only record what they were asked, and the tests read those records.
// Every file holds its own original name as content, which lets a test tell a moved file from a
// replaced one.
class WorksPageTest : public EditorFixture {
  protected:
    void SetUp() override {
        EditorFixture::SetUp();
        // A skip or return in the base SetUp leaves only that function, so it has to be asked for
        // here before anything uses the editor.
        if (IsSkipped()) return;
        works_ = QDir(folder_.filePath(QStringLiteral("works")));
        ASSERT_TRUE(works_.mkpath(QStringLiteral(".")));
        IniDocument settings;
        int index = 0;
        for (const char* name : {"alpha.clw2", "beta.clw2", "gamma.clw"}) {
            const QString path = works_.filePath(QString::fromLatin1(name));
            writeFile(path, name);
            // The keys come out as works0, works1 and works2; the size check after makeEditor
            // proves that the config read all three.
            settings.append(QStringLiteral("WorksHistory"), QStringLiteral("works%1").arg(index++), path);
        }
        makeEditor(settings);
        ASSERT_EQ(editor_->config().worksHistory().size(), 3);
        window_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
        ResourceServices services;
        // The co_return makes this lambda a coroutine although it awaits nothing. Its frame holds
        // only a reference to the path, and the captured this stays in the closure, so both must
        // live until the body has run.
        services.loadWorks = [this](EditorContext&, const QString& path) -> embedder::Task<void> {
            opened_.append(path);
            co_return;
        };
        // The answer is nextPick_ as it stands when the body runs, so a test sets it before it
        // calls loadProject.
        services.pickFiles = [this](QWidget*, ResourceServices::Pick pick, QStringList extensions,
                                    QString) -> embedder::Task<QStringList> {
            pickKinds_.push_back(pick);
            pickExtensions_ = extensions;
            co_return nextPick_;
        };
        services.revealFile = [this](const QString& path) { revealed_.append(path); };
        page_ = new ResourceWorkPage(*editor_, services, window_.get());
        // The window becomes the page's owner here. page_ is a QPointer and turns null if the
        // window deletes the page first, which keeps the delete in TearDown from hitting it twice.
        window_->setCentralWidget(page_);
        QCoreApplication::processEvents();
    }
    void TearDown() override {
        // TearDown also runs after a skipped SetUp, when there may be no window; page_ is then
        // null too, and deleting null does nothing.
        for (MessageDialog* box : window_ ? window_->findChildren<MessageDialog*>() : QList<MessageDialog*>())
            delete box;
        // The page was built on a reference to the editor, so it goes before the base fixture is
        // torn down.
        delete page_.data();
        EditorFixture::TearDown();
    }

    static void writeFile(const QString& path, const QByteArray& content) {
        QFile file(path);
        // A failed ASSERT returns from this helper only; the caller carries on. The QFile
        // destructor flushes and closes the file.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    // A file that cannot be opened gives the same empty array as an empty file, so comparisons are
    // made against non-empty content.
    static QByteArray content(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    QString work(const char* name) const { return works_.filePath(QString::fromLatin1(name)); }
    // Renames row `index` by typing the name and ending the edit as the focus leaving the field does.
    void renameRow(int index, const QString& name) {
        // The index counts the rows shown now. The field exists only between startRename and
        // finishRename, so callers must not keep its pointer.
        page_->startRename(index);
        ASSERT_NE(page_->nameField(), nullptr);
        page_->nameField()->setText(name);
        page_->finishRename();
        QCoreApplication::processEvents();
    }

    QDir works_;
    QPointer<ResourceWorkPage> page_;
    QStringList opened_;
    QStringList revealed_;
    QStringList nextPick_;
    std::vector<ResourceServices::Pick> pickKinds_;
    QStringList pickExtensions_;
};

TEST_F(WorksPageTest, RowsShowTheRecentProjectsAndTheListIsReadAtEachBuild) {
    ASSERT_EQ(page_->rowCount(), 3);
    EXPECT_EQ(page_->shownPaths(), editor_->config().worksHistory());
    EXPECT_EQ(page_->row(0)->height(), 60);

    struct stat status {};
    ASSERT_EQ(::stat(work("alpha.clw2").toLocal8Bit().constData(), &status), 0);
    const QString date = ResourceWorkPage::dateText(work("alpha.clw2"));
    // st_ctime is the time of the last status change, not of the last write. The expected text is
    // in local time and whole seconds.
    EXPECT_EQ(date, QDateTime::fromSecsSinceEpoch(status.st_ctime).toString("yyyy年MM月dd日 HH:mm:ss"));
    // Checks the shape apart from the format string above: zero-padded fields, for instance 03 and
    // not 3 for March.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}年\\d{2}月\\d{2}日 \\d{2}:\\d{2}:\\d{2}$"))
                    .match(date)
                    .hasMatch());
    EXPECT_TRUE(ResourceWorkPage::dateText(work("missing.clw2")).isEmpty());
    grab(page_, "resource_work_page");

    // The page observes nothing: a removal elsewhere shows at the next hover change.
    editor_->config().removeWorks(work("beta.clw2"));
    EXPECT_EQ(page_->rowCount(), 3);
    // The count drops from 3 to 2 only now, because the hover change makes the page read the
    // history again. Rows are fetched through row() after each change, not kept across it.
    page_->setHoveredRow(0);
    EXPECT_EQ(page_->rowCount(), 2);
    EXPECT_TRUE(page_->row(0)->isHovered());
    page_->setHoveredRow(-1);
    EXPECT_FALSE(page_->row(0)->isHovered());
}

TEST_F(WorksPageTest, RenamingKeepsTheExtensionAndNeverReplacesAFile) {
    // The cases run in order on one page and build on each other: the first turns alpha into
    // renamed, so "same" types "renamed" and the refused cases expect renamed.clw2 to remain.
    // Reordering them breaks the expectations.
    const struct {
        const char* name;
        int row;
        const char* typed;
        const char* hint;          // expected hint text, or null
        const char* expectedFile;  // the row's file afterwards
    } cases[] = {
        {"valid", 0, "renamed", nullptr, "renamed.clw2"},
        {"colon", 0, "a:b", "Names cannot contain special characters: \\/:*?\"<>|", "renamed.clw2"},
        {"backslash", 0, "a\\b", "Names cannot contain special characters: \\/:*?\"<>|", "renamed.clw2"},
        {"same", 0, "renamed", nullptr, "renamed.clw2"},
        {"existing target", 0, "beta", nullptr, "renamed.clw2"},
        {"empty", 0, "", "The name cannot be empty", "renamed.clw2"},
        {"other extension", 2, "delta", nullptr, "delta.clw"},
    };
    const QByteArray betaBefore = content(work("beta.clw2"));
    for (const auto& c : cases) {
        const QStringList before = editor_->config().worksHistory();
        renameRow(c.row, QString::fromUtf8(c.typed));
        const QList<MessageDialog*> hints = openBoxes(window_.get(), QStringLiteral("nameHint"));
        if (c.hint != nullptr) {
            ASSERT_EQ(hints.size(), 1) << c.name;
            EXPECT_EQ(hints[0]->size(), QSize(300, 140));
            EXPECT_EQ(hints[0]->messageLabel()->text(), QString::fromUtf8(c.hint)) << c.name;
            EXPECT_EQ(editor_->config().worksHistory(), before) << c.name;
            // openBoxes counts visible boxes, so the hint must be closed or the next case would
            // find it too.
            ASSERT_TRUE(press(hints[0], 0));
        } else {
            EXPECT_TRUE(hints.isEmpty()) << c.name;
        }
        const QString expected = work(c.expectedFile);
        EXPECT_EQ(editor_->config().worksHistory()[c.row], expected) << c.name << ": replaced in place";
        EXPECT_TRUE(QFile::exists(expected)) << c.name;
        EXPECT_EQ(page_->editedRow(), -1) << c.name;
        EXPECT_EQ(page_->nameField(), nullptr) << c.name;
    }
    EXPECT_FALSE(QFile::exists(work("alpha.clw2")));
    // The content is still the first name, which proves that the file was moved and not written
    // anew.
    EXPECT_EQ(content(work("renamed.clw2")), QByteArray("alpha.clw2"));
    EXPECT_EQ(content(work("beta.clw2")), betaBefore) << "the existing file was not replaced";
    // Hidden files are counted because an empty name plus the extension would give ".clw2", which
    // a plain listing leaves out.
    EXPECT_EQ(works_.entryList(QDir::Files | QDir::Hidden).size(), 3)
        << "no file made of the extension alone";
}

TEST_F(WorksPageTest, TheOpenProjectFollowsItsRename) {
    editor_->appModel().setWorksPath(work("beta.clw2"));
    int notices = 0;
    // The count is only required to reach one, so several notices for one rename are accepted.
    QObject::connect(&editor_->appModel(), &AppModel::changed, [&notices] { ++notices; });
    renameRow(1, QStringLiteral("omega"));
    EXPECT_EQ(editor_->appModel().worksPath(), work("omega.clw2"));
    EXPECT_GE(notices, 1);
    renameRow(0, QStringLiteral("zeta"));
    EXPECT_EQ(editor_->appModel().worksPath(), work("omega.clw2")) << "another project leaves it alone";
}

// A project whose file name holds bytes that are not UTF-8 shows them as U+FFFD, with its date; keeping the
// name as shown renames nothing, a new name renames that very file.
TEST_F(WorksPageTest, AProjectWhoseNameIsNotUtf8ShowsItsDateAndRenamesByItsBytes) {
    // The bytes FF and FE never occur in valid UTF-8, so each is shown as one U+FFFD.
    const QByteArray raw = QFile::encodeName(works_.path()) + "/\xFF\xFE old.clw2";
    {
        // The file is made with the POSIX call so that the name reaches the disk byte for byte,
        // without passing through a QString. O_EXCL fails the test if the name is already taken.
        const int fd = ::open(raw.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, "old", 3), 3);
        ::close(fd);
    }
    const QString file = pathFromLocalBytes(raw);
    editor_->config().addWorks(file);
    window_->resize(1600, 600);
    // The added project sits at the front as row 0 and moves the others down by one; hovering a
    // row makes the page read the list that now has four entries.
    page_->setHoveredRow(1);
    QCoreApplication::processEvents();
    ASSERT_EQ(page_->rowCount(), 4);
    EXPECT_FALSE(ResourceWorkPage::dateText(file).isEmpty());
    EXPECT_TRUE(page_->row(0)->shownPath().endsWith(QStringLiteral("/\uFFFD\uFFFD old.clw2")))
        << page_->row(0)->shownPath().toStdString();

    // Encoded afresh, the two U+FFFD would become the bytes EF BF BD twice, a different file name.
    // The page has to see that the text is unchanged and leave the file alone.
    renameRow(0, QStringLiteral("\uFFFD\uFFFD old"));
    EXPECT_EQ(editor_->config().worksHistory().front().toStdString(), file.toStdString());
    EXPECT_TRUE(isLocalRegularFile(file)) << "the name as shown stood for the same bytes";

    renameRow(0, QStringLiteral("new"));
    EXPECT_EQ(editor_->config().worksHistory().front(), work("new.clw2"));
    EXPECT_EQ(content(work("new.clw2")), QByteArray("old"));
    EXPECT_FALSE(localPathExists(file));
}

TEST_F(WorksPageTest, TheNameFieldTakesThirtyCharactersAndKeepsTheEditorKeys) {
    page_->startRename(0);
    QLineEdit* field = page_->nameField();
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text(), QStringLiteral("alpha")) << "the name without extension";
    EXPECT_EQ(field->width(), 200);
    EXPECT_TRUE(field->hasFocus());
    grab(page_, "works_rename");
    field->clear();
    // Forty typed keys go through the field's own input handling, and the last ten are dropped.
    QTest::keyClicks(field, QString(40, QLatin1Char('x')));
    EXPECT_EQ(field->text().size(), 30);
    QTest::keyClick(field, Qt::Key_Space);
    const QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    EXPECT_TRUE(withholdsEditorKey(field, space)) << "Space types, it does not play";

    // A click elsewhere on the page ends the edit.
    page_->nameField()->setText(QStringLiteral("clicked"));
    // The click lands on a row other than the edited one; it must commit the text, so alpha.clw2
    // becomes clicked.clw2.
    QTest::mouseClick(page_->row(2), Qt::LeftButton, Qt::NoModifier, QPoint(100, 40));
    QCoreApplication::processEvents();
    EXPECT_EQ(page_->editedRow(), -1);
    EXPECT_TRUE(QFile::exists(work("clicked.clw2")));
}

TEST_F(WorksPageTest, TheRowMenuOffersFiveEntriesAndActs) {
    WorksRow* row = page_->row(1);
    QTest::mousePress(row, Qt::RightButton, Qt::NoModifier, QPoint(50, 30));
    QMenu* menu = page_->contextMenu();
    ASSERT_NE(menu, nullptr);
    const QList<QAction*> actions = menu->actions();
    // Five entries and one separator: the separator takes index 3, so "Load Project" is 4 and
    // "Remove from the list" is 5.
    ASSERT_EQ(actions.size(), 6);
    QStringList texts;
    for (QAction* action : actions)
        texts.append(action->isSeparator() ? QStringLiteral("-") : action->text());
    EXPECT_EQ(texts, (QStringList{"Edit", "Rename", "Open", "-", "Load Project", "Remove from the list"}));

    actions[0]->trigger();
    EXPECT_EQ(opened_, (QStringList{work("beta.clw2")}));
    // "Open" reveals the file through revealFile, while "Edit" above is the entry that loads the
    // project.
    actions[2]->trigger();
    EXPECT_EQ(revealed_, (QStringList{work("beta.clw2")}));
    actions[1]->trigger();
    EXPECT_EQ(page_->editedRow(), 1);
    // Ending the edit with the name untouched renames nothing, so beta.clw2 is still there for the
    // checks below.
    page_->finishRename();

    nextPick_ = {};
    // The detached task runs without an owner, so the events are processed before its effects are
    // checked.
    page_->loadProject().detach();
    QCoreApplication::processEvents();
    EXPECT_EQ(opened_.size(), 1) << "a cancelled dialog opens nothing";
    ASSERT_EQ(pickKinds_.size(), 1u);
    EXPECT_EQ(pickKinds_[0], ResourceServices::Pick::OneFile);
    EXPECT_EQ(pickExtensions_, (QStringList{"clw2", "clw"}));
    nextPick_ = {work("gamma.clw"), QString()};
    page_->loadProject().detach();
    QCoreApplication::processEvents();
    // The first path of the answer is the last one opened, although the list has a second entry.
    EXPECT_EQ(opened_.last(), work("gamma.clw"));
    EXPECT_EQ(LastPickedDirectory::get(), works_.absolutePath());

    QTest::mousePress(page_->row(1), Qt::RightButton, Qt::NoModifier, QPoint(50, 30));
    page_->contextMenu()->actions()[5]->trigger();
    // The recording loadWorks adds nothing to the history, so it still held three entries and the
    // removal leaves two.
    EXPECT_EQ(editor_->config().worksHistory().size(), 2);
    EXPECT_TRUE(QFile::exists(work("beta.clw2"))) << "the file stays";
    EXPECT_EQ(page_->rowCount(), 2);

    QTest::mouseDClick(page_->row(0), Qt::LeftButton, Qt::NoModifier, QPoint(50, 30));
    EXPECT_EQ(opened_.last(), work("alpha.clw2"));
}

}  // namespace

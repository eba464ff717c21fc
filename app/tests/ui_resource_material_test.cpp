// The material page over the real model and the real host services in-process: imports of media made by
// the ffmpeg command line (probes, thumbnails) as one undo step each, the duplicates notice and its size,
// a host that fails in the middle of an import, picks and drops during an import, desktop drops, delete
// with its question and undo, the zoom with its clamps and tile sizes, the front elision of names, the
// selection with and without Control, drags and the page made anew.
#include <QAbstractButton>
#include <QDropEvent>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QTextDocument>
#include <QToolTip>
#include <QUrl>
#include <QWheelEvent>

#include <cmath>

#include "ui/view_model/app_model.h"
#include "ui/view_model/edit_material_data.h"
#include "ui/view_model/resource_model.h"
#include "ui/view_model/track_viewport_model.h"
#include "ui/widget/parts/custom_slider.h"
#include "ui/widget/resource/front_elision.h"
#include "ui/widget/resource/last_picked_directory.h"
#include "ui/widget/resource/material_importer.h"
#include "ui/widget/resource/material_list.h"
#include "ui/widget/resource/resource_material_page.h"
#include "ui/widget/resource/resource_widget.h"
#include "ui/widget/resource/toolbar_button.h"
#include "ui_resource_support.h"

namespace {

using namespace resourcetest;

// The comma expression registers the environment while the program's statics are initialised,
// before any test runs, and yields true so that a namespace constant can hold it. GoogleTest takes
// ownership of the environment, so nothing here deletes it.
[[maybe_unused]] const bool g_environment =
    (::testing::AddGlobalTestEnvironment(new UiEnvironment("ui_resource_material")), true);

// Cuts the path down to the file name, so that expected lists need not know the temporary folder.
// Files of the same name in different folders look equal here.
QString nameOf(const std::shared_ptr<EditMaterialData>& material) {
    return QFileInfo(material->path()).fileName();
}

// Each test gets an editor, an in-process host, a shown window and one page. File dialogs and the
// opening of projects are replaced by recorders, so a test sets nextPick_ beforehand and reads
// picks_ or opened_ afterwards. Imports run as detached tasks, so a test must spin the event loop,
// usually through import() or waitUntil(), before it looks at the result.
class MaterialPageTest : public EditorFixture {
  protected:
    // The arguments of one request for the file dialog, kept so that a test can check what the
    // page asked for.
    struct PickCall {
        ResourceServices::Pick pick;
        QStringList extensions;
        QString folder;
    };

    // The base class may skip the test, and then nothing more is built. The window must be exposed
    // before the page is made, since the tests click at tile positions that come from a real
    // layout.
    void SetUp() override {
        EditorFixture::SetUp();
        if (IsSkipped()) return;
        makeEditor();
        host_ = std::make_unique<Host>();
        window_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
        makePage();
    }
    // The order matters. Open boxes go first, which releases imports that wait for an answer; then
    // the page goes, while the editor it refers to still exists; the host goes last. The window is
    // tested for null because SetUp may have stopped before making one.
    void TearDown() override {
        for (MessageDialog* box : window_ ? window_->findChildren<MessageDialog*>() : QList<MessageDialog*>())
            delete box;
        QTest::qWait(20);  // an import waiting for its notice ends now
        delete page_.data();
        EditorFixture::TearDown();
        host_.reset();
    }

    // Builds the recorders anew for each page. The lambdas capture the fixture, so the pages that
    // use them must be gone before it is. The dialog's arguments are taken by value, which keeps
    // them in the coroutine's own frame.
    ResourceServices services() {
        ResourceServices made;
        made.pickFiles = [this](QWidget*, ResourceServices::Pick pick, QStringList extensions,
                                QString folder) -> embedder::Task<QStringList> {
            picks_.push_back(PickCall{pick, extensions, folder});
            co_return nextPick_;
        };
        made.loadWorks = [this](EditorContext&, const QString& path) -> embedder::Task<void> {
            opened_.append(path);
            co_return;
        };
        return made;
    }
    // Replaces the current page. The QPointer turns null when its page is deleted, so calling this
    // with no page left is harmless. The events are processed at once to let the layout settle
    // before a test asks for tile rectangles.
    void makePage() {
        delete page_.data();
        page_ = new ResourceMaterialPage(*editor_, services(), window_.get());
        window_->setCentralWidget(page_);
        QCoreApplication::processEvents();
    }

    // Starts an import and runs the loop until it has ended or waits for its notice.
    void import(const QStringList& paths) {
        // Nobody holds the detached task, so its progress shows only in isLoading() and in the
        // boxes. An open box must end the wait too: the import stays loading until the box is
        // answered, and the wait would otherwise run into its timeout.
        page_->addMaterial(paths).detach();
        ASSERT_TRUE(waitUntil([&] { return !page_->isLoading() || !openBoxes(window_.get()).isEmpty(); }));
    }
    // For imports that should finish without asking. A box left open here means that a duplicate
    // or an unreadable picture was reported, and the import would still be waiting.
    void importAll(const QStringList& paths) {
        import(paths);
        ASSERT_TRUE(openBoxes(window_.get()).isEmpty()) << "an unexpected notice";
    }
    // Lists the project's materials whatever the kind filter is. The tiles on show are a different
    // list, page_->list()->materials().
    QStringList names() const {
        QStringList shown;
        for (const auto& material : editor_->resources().materials())
            shown.append(nameOf(material));
        return shown;
    }
    // Keeps the selection's own order, which is the order of choosing and not that of the tiles:
    // c.png chosen before a.png gives c.png, a.png.
    QStringList selectedNames() const {
        QStringList chosen;
        for (const auto& material : page_->selection())
            chosen.append(nameOf(material));
        return chosen;
    }
    QDir media() const { return QDir(folder_.path()); }
    // The tile number counts the tiles on show, so it shifts when a filter hides some materials.
    // The click lands in the tile's centre.
    void click(int tile, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::mouseClick(page_->list(), Qt::LeftButton, modifiers,
                          page_->list()->tileRect(tile).center().toPoint());
    }
    // Plays a desktop drop by hand: the enter event first, which the page must accept, then the
    // drop itself. Both are delivered synchronously, so the mime data may live on this stack
    // frame. An import started by the drop is still running on return.
    void drop(const QStringList& paths) {
        QMimeData data;
        QList<QUrl> urls;
        for (const QString& path : paths)
            urls.append(QUrl::fromLocalFile(path));
        data.setUrls(urls);
        QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(page_, &enter);
        EXPECT_TRUE(enter.isAccepted());
        QDropEvent dropped(QPointF(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(page_, &dropped);
    }
    // Sends one wheel event to the widget's centre. Qt counts the angle in eighths of a degree, so
    // 120 is one notch of an ordinary wheel. The event carries no modifier, so a held Control has
    // to come from elsewhere.
    void wheel(QWidget* target, int deltaY) {
        const QPointF at(target->width() / 2.0, target->height() / 2.0);
        QWheelEvent event(at, target->mapToGlobal(at), QPoint(), QPoint(0, deltaY), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(target, &event);
    }

    // Released only after the editor has been torn down, because imports call into it.
    std::unique_ptr<Host> host_;
    // A QPointer, because the window or the resource pane can delete the page; tests then see null
    // instead of a dangling pointer.
    QPointer<ResourceMaterialPage> page_;
    // The answer to each request for files until a test changes it. An empty list stands for a
    // cancelled dialog.
    QStringList nextPick_;
    std::vector<PickCall> picks_;
    // Paths the page asked to open as projects, in order. Nothing is loaded, so these files need
    // not exist.
    QStringList opened_;
};

// Mixes three usable kinds with a text file in the middle, so the test shows both that the order
// of the given paths survives and that a skipped file does not stop those after it.
TEST_F(MaterialPageTest, EveryReadableFileComesInAsOneUndoStep) {
    const QString video = makeVideo(media(), QStringLiteral("clip.mp4"));
    const QString sound = makeSound(media(), QStringLiteral("tone.wav"));
    const QString picture = makePicture(media(), QStringLiteral("pic.png"));
    const QString text = media().filePath(QStringLiteral("notes.txt"));
    // Opening for writing creates an empty file, and the temporary QFile closes it at the end of
    // the statement.
    QFile(text).open(QIODevice::WriteOnly);

    importAll({video, text, sound, picture});
    EXPECT_EQ(names(), (QStringList{"clip.mp4", "tone.wav", "pic.png"})) << "the unknown kind is left out";
    // Three materials but one step, so the single undo below must empty the list and the single
    // redo must bring all three back.
    EXPECT_EQ(ChangeStack::instance().undoCount(), 1u);
    EXPECT_FALSE(QImage::fromData(editor_->resources().materials()[0]->thumbnail()).isNull())
        << "the host's thumbnail of the video";
    EXPECT_EQ(page_->list()->materials().size(), 3u);
    grab(window_.get(), "material_page_tiles");

    ChangeStack::instance().undo();
    EXPECT_TRUE(names().isEmpty());
    EXPECT_TRUE(page_->list()->materials().empty()) << "the tiles follow the list";
    ChangeStack::instance().redo();
    EXPECT_EQ(names().size(), 3);
}

// The first import puts pic.png into the list; the second offers it again together with a new
// video, so one file has to be refused and the other accepted in the same run.
TEST_F(MaterialPageTest, DuplicatesOfTheVisibleListAreSkippedAndListed) {
    const QString picture = makePicture(media(), QStringLiteral("pic.png"));
    const QString video = makeVideo(media(), QStringLiteral("clip.mp4"));
    importAll({picture});

    import({picture, video});
    const QList<MessageDialog*> boxes = openBoxes(window_.get(), QStringLiteral("duplicatesNotice"));
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0]->messageLabel()->text(),
              QStringLiteral("The following 1 assets already exist, do not add again\n(1) pic.png\n"));
    EXPECT_EQ(boxes[0]->height(), 140);
    EXPECT_GE(boxes[0]->width(), 360);
    EXPECT_EQ(boxes[0]->messageLabel()->textFormat(), Qt::PlainText) << "file names show as they are";
    EXPECT_TRUE(page_->isLoading()) << "the import waits for the notice";
    EXPECT_EQ(names(), (QStringList{"pic.png", "clip.mp4"})) << "the new file came in before the notice";
    grab(boxes[0], "duplicates_notice");
    // Button 0 confirms the notice. Only then does the waiting import end, which the next line
    // waits for.
    ASSERT_TRUE(press(boxes[0], 0));
    ASSERT_TRUE(waitUntil([&] { return !page_->isLoading(); }));

    // With a kind filter, a file imported as another kind is not visible, so it comes in again.
    page_->chooseFilter(EditMaterialType::video);
    // importAll also checks that no notice appears: pic.png is compared with the videos on show,
    // where it is absent, and so it is added a second time.
    importAll({picture});
    EXPECT_EQ(names(), (QStringList{"pic.png", "clip.mp4", "pic.png"}));
}

// A picture that cannot be decoded still comes in (the project keeps its file), and a notice names it.
TEST_F(MaterialPageTest, APictureThatCannotBeReadComesInAndIsNamedInANotice) {
    const QString picture = makePicture(media(), QStringLiteral("pic.png"));
    const QString broken = media().filePath(QStringLiteral("broken.jpg"));
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The name ends in .jpg, so the file is taken as a picture by kind; only decoding its content
    // can fail.
    file.write("this is no JPEG\n");
    file.close();

    import({picture, broken});
    const QList<MessageDialog*> boxes = openBoxes(window_.get(), QStringLiteral("unreadableNotice"));
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(
        boxes[0]->messageLabel()->text(),
        QStringLiteral("The following 1 pictures cannot be read: the files are damaged or are not pictures\n"
                       "(1) broken.jpg\n"));
    EXPECT_EQ(names(), (QStringList{"pic.png", "broken.jpg"}));
    grab(boxes[0], "unreadable_notice");
    ASSERT_TRUE(press(boxes[0], 0));
    ASSERT_TRUE(waitUntil([&] { return !page_->isLoading(); }));
}

// The height is 140 for one name and grows by 20 for each further line: six names give 140 + 5 *
// 20 = 240. From the seventh on, a single line of dots stands for the rest, so seven and eight
// names both give 260. The notice is built directly, without an import, so the paths need not
// exist.
TEST_F(MaterialPageTest, TheNoticeListsSixNamesAndGrowsByLines) {
    const intl::S& s = intl::S::of(window_.get());
    // The expected widths are measured with the application font at 12 pixels; they match the
    // notice only as long as its text uses the same font and size.
    QFont twelve = QApplication::font();
    twelve.setPixelSize(12);
    const QFontMetricsF metrics(twelve);
    const struct {
        int duplicates;
        int height;
        bool more;
    } cases[] = {{1, 140, false}, {6, 240, false}, {7, 260, true}, {8, 260, true}};
    for (const auto& c : cases) {
        QStringList paths;
        for (int i = 1; i <= c.duplicates; ++i)
            paths.append(QStringLiteral("/m/file%1.png").arg(i));
        const MaterialImporter::Notice notice =
            MaterialImporter::duplicatesNotice(s, paths, QApplication::font());
        EXPECT_EQ(notice.size.height(), c.height) << c.duplicates;
        // Short names: the widest line is the heading, whatever the number of names.
        const double heading =
            metrics.horizontalAdvance(s.materialAreadyExist(c.duplicates, QString()).trimmed());
        // The box is 120 wider than its widest line, rounded up to whole pixels, and never
        // narrower than 360. A heading 250.3 wide would give 251 + 120 = 371.
        EXPECT_EQ(notice.size.width(), std::max(360, static_cast<int>(std::ceil(heading)) + 120))
            << c.duplicates;
        // The sixth name appears as soon as there are six, and the seventh never does, not even
        // when there are exactly seven.
        EXPECT_EQ(notice.message.contains(QStringLiteral("(6) file6.png\n")), c.duplicates >= 6);
        EXPECT_FALSE(notice.message.contains(QStringLiteral("(7)"))) << c.duplicates;
        EXPECT_EQ(notice.message.endsWith(QStringLiteral("\n...")), c.more) << c.duplicates;
    }
    // A long name widens the box by its own line, not by the whole message laid end to end.
    const QString longName = QString(60, QLatin1Char('n')) + QStringLiteral(".png");
    const MaterialImporter::Notice wide =
        MaterialImporter::duplicatesNotice(s, {QStringLiteral("/m/") + longName}, QApplication::font());
    const double line = metrics.horizontalAdvance(QStringLiteral("(1) ") + longName);
    EXPECT_GT(wide.size.width(), 360);
    // The tolerance of one pixel covers the rounding of the measured line up to a whole width.
    EXPECT_NEAR(wide.size.width(), line + 120, 1.0);
}

// The video needs the host's probe while the picture does not, so one failing host call must cost
// only its own file. No notice is expected either, which importAll checks.
TEST_F(MaterialPageTest, AHostFailureMidImportEndsTheImportAndTheNextOneWorks) {
    const QString video = makeVideo(media(), QStringLiteral("clip.mp4"));
    const QString picture = makePicture(media(), QStringLiteral("pic.png"));
    // Names the host calls that fail from now on; the empty list further down makes them work
    // again.
    host_->fail({"parseMediaInfo", "readThumbnail"});
    importAll({video, picture});
    EXPECT_EQ(names(), (QStringList{"pic.png"})) << "the video the host could not probe is left out";
    EXPECT_FALSE(page_->isLoading());

    host_->fail({});
    importAll({video});
    EXPECT_EQ(names(), (QStringList{"pic.png", "clip.mp4"}));
    // The import that lost its video still made a step for the picture, and the repeated import
    // made the second.
    EXPECT_EQ(ChangeStack::instance().undoCount(), 2u);
}

TEST_F(MaterialPageTest, APickOrDropDuringAnImportShowsTheLoadingHintAndIsDropped) {
    const QString video = makeVideo(media(), QStringLiteral("clip.mp4"));
    const QString picture = makePicture(media(), QStringLiteral("pic.png"));
    // The helper import() would run the loop until the video is in. Here the import has to stay
    // unfinished, so the task is started and the loop left alone.
    page_->addMaterial({video}).detach();
    ASSERT_TRUE(page_->isLoading()) << "the import awaits the host";

    // With an answer ready, a dialog opened by mistake would hand over the picture and show up in
    // the final list of names.
    nextPick_ = {picture};
    page_->pickMaterial().detach();
    EXPECT_TRUE(picks_.empty()) << "no file dialog";
    drop({picture});
    const QList<MessageDialog*> hints = openBoxes(window_.get());
    // One hint for the pick and one for the drop; the second does not replace the first.
    ASSERT_EQ(hints.size(), 2);
    for (MessageDialog* hint : hints) {
        EXPECT_EQ(hint->size(), QSize(280, 140));
        EXPECT_EQ(hint->messageLabel()->text(),
                  QStringLiteral("The material is loading. Please wait a moment"));
        ASSERT_TRUE(press(hint, 0));
    }
    ASSERT_TRUE(waitUntil([&] { return !page_->isLoading(); }));
    // Gives a pick or drop that had been queued by mistake time to start and add its picture
    // before the names are checked.
    QTest::qWait(50);
    EXPECT_EQ(names(), (QStringList{"clip.mp4"})) << "the pick and the drop were not queued";
}

TEST_F(MaterialPageTest, ThePickOffersTwentyExtensionsAndRemembersTheFolder) {
    // A folder apart from media(), so that the remembered one can be told from the folder of the
    // second file.
    QDir other(folder_.filePath(QStringLiteral("other")));
    ASSERT_TRUE(other.mkpath(QStringLiteral(".")));
    const QString first = makePicture(other, QStringLiteral("a.png"));
    const QString second = makePicture(media(), QStringLiteral("b.png"));

    // The empty path comes first on purpose: it must be skipped, and must not be used to work out
    // the remembered folder either.
    nextPick_ = {QString(), first, second};
    page_->pickMaterial().detach();
    ASSERT_TRUE(waitUntil([&] { return names().size() == 2 && !page_->isLoading(); }));
    ASSERT_EQ(picks_.size(), 1u);
    EXPECT_EQ(picks_[0].pick, ResourceServices::Pick::SeveralFiles);
    EXPECT_EQ(picks_[0].extensions,
              (QStringList{"png", "bmp",  "jpg", "jpeg", "mp3", "wav", "wma", "m4a", "mp4", "avi",
                           "mkv", "rmvb", "rm",  "wmv",  "flv", "mpg", "mov", "3gp", "gif", "ts"}));
    EXPECT_EQ(LastPickedDirectory::get(), other.absolutePath()) << "the folder of the first kept path";

    nextPick_ = {};  // cancelled
    page_->pickMaterial().detach();
    QTest::qWait(50);
    ASSERT_EQ(picks_.size(), 2u);
    // The second dialog starts in the folder that the first pick left behind. Cancelling it adds
    // neither a material nor an undo step.
    EXPECT_EQ(picks_[1].folder, other.absolutePath());
    EXPECT_EQ(names().size(), 2);
    EXPECT_EQ(ChangeStack::instance().undoCount(), 1u);
}

// A project file is opened only when it is the sole path dropped. Together with a video it goes to
// the importer like the rest, which skips it and takes the video.
TEST_F(MaterialPageTest, ASingleProjectFileDroppedOpensItAndAnythingElseIsImported) {
    const QString video = makeVideo(media(), QStringLiteral("clip.mp4"));
    const struct {
        QStringList paths;
        QStringList opened;
        QStringList imported;
    } cases[] = {
        {{"/w/p.clw2"}, {"/w/p.clw2"}, {}},
        {{"/w/old.clw"}, {"/w/old.clw"}, {}},
        {{"/w/P.CLW2"}, {}, {}},  // letter case as written: offered to the importer, which skips it
        {{"/w/p.clw2", video}, {}, {"clip.mp4"}},
    };
    for (const auto& c : cases) {
        opened_.clear();
        // The cases share one project, so only materials added after this count belong to the
        // current case.
        const std::size_t before = editor_->resources().materials().size();
        drop(c.paths);
        ASSERT_TRUE(waitUntil([&] { return !page_->isLoading(); }));
        EXPECT_EQ(opened_, c.opened) << c.paths.join(QLatin1Char(' ')).toStdString();
        QStringList added;
        for (std::size_t i = before; i < editor_->resources().materials().size(); ++i)
            added.append(nameOf(editor_->resources().materials()[i]));
        EXPECT_EQ(added, c.imported) << c.paths.join(QLatin1Char(' ')).toStdString();
    }
}

// The button and the Backspace key lead to the same question, and with nothing selected neither
// asks.
TEST_F(MaterialPageTest, DeleteAsksWithTheCountAndIsUndoneInOneStep) {
    importAll({makePicture(media(), QStringLiteral("a.png")), makePicture(media(), QStringLiteral("b.png")),
               makePicture(media(), QStringLiteral("c.png"))});
    page_->deleteButton()->click();
    EXPECT_TRUE(openBoxes(window_.get()).isEmpty()) << "an empty selection asks nothing";
    page_->list()->setFocus();
    QTest::keyClick(page_->list(), Qt::Key_Backspace);
    EXPECT_TRUE(openBoxes(window_.get()).isEmpty());

    click(0);
    click(1, Qt::ControlModifier);
    click(2, Qt::ControlModifier);
    page_->deleteButton()->click();
    QList<MessageDialog*> boxes = openBoxes(window_.get(), QStringLiteral("deleteQuestion"));
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0]->size(), QSize(320, 140));
    EXPECT_EQ(boxes[0]->messageLabel()->text(),
              QStringLiteral("Are you sure to delete the currently selected 3 item?"));
    ASSERT_TRUE(press(boxes[0], 1));  // Cancel
    EXPECT_EQ(names().size(), 3);

    // No new clicks are needed: cancelling left the three tiles selected, so the key asks about
    // the same ones.
    QTest::keyClick(page_->list(), Qt::Key_Backspace);
    boxes = openBoxes(window_.get(), QStringLiteral("deleteQuestion"));
    ASSERT_EQ(boxes.size(), 1);
    ASSERT_TRUE(press(boxes[0], 0));  // OK
    EXPECT_TRUE(names().isEmpty());
    EXPECT_TRUE(page_->selection().empty());
    ChangeStack::instance().undo();
    EXPECT_EQ(names(), (QStringList{"a.png", "b.png", "c.png"})) << "one step, each back at its place";
}

// The factor is 1.2 to the power of the step, and a cell is 94 x 74 times the factor plus 1 each
// way that is not scaled. Step 1 gives 94 * 1.2 + 1 = 113.8 by 74 * 1.2 + 1 = 89.8; step 0 gives
// 95 x 75.
TEST_F(MaterialPageTest, TheZoomClampsAndSizesTheTiles) {
    const struct {
        int step;
        double factor;
        QSizeF cell;
    } table[] = {{-3, 0.5787, {55.4, 43.8}}, {-2, 0.6944, {66.3, 52.4}}, {-1, 0.8333, {79.3, 62.7}},
                 {0, 1, {95, 75}},           {1, 1.2, {113.8, 89.8}},    {2, 1.44, {136.4, 107.6}},
                 {3, 1.728, {163.4, 128.9}}};
    for (const auto& row : table) {
        page_->setZoomStep(row.step);
        // The tolerances are half a unit of the last digit written in the table: four decimals for
        // the factor, one for the cell sizes.
        EXPECT_NEAR(page_->zoomFactor(), row.factor, 5e-5) << row.step;
        EXPECT_NEAR(page_->list()->cellSize().width(), row.cell.width(), 0.05) << row.step;
        EXPECT_NEAR(page_->list()->cellSize().height(), row.cell.height(), 0.05) << row.step;
        EXPECT_DOUBLE_EQ(page_->slider()->value(), row.step);
    }

    page_->setZoomStep(0);
    // Five notches from 0 would reach 5 but stop at 3. The eight notches back would then reach -5
    // but stop at -3, so both ends are overrun.
    for (int i = 0; i < 5; ++i)
        wheel(page_->slider(), 120);  // away from the user
    EXPECT_EQ(page_->zoomStep(), 3);
    EXPECT_NEAR(page_->zoomFactor(), 1.728, 1e-9);
    for (int i = 0; i < 8; ++i)
        wheel(page_->slider(), -120);  // towards the user
    EXPECT_EQ(page_->zoomStep(), -3);
    EXPECT_NEAR(page_->zoomFactor(), 0.5787, 5e-5);
    // A wheel event without vertical movement must not count as a step in either direction.
    wheel(page_->slider(), 0);
    EXPECT_EQ(page_->zoomStep(), -3);

    QWidget* tiles = page_->tileArea()->viewport();
    wheel(tiles, 120);
    EXPECT_EQ(page_->zoomStep(), -3) << "over the tiles only with Control held";
    // Control is read from the editor's viewport model, not from the event, whose modifiers are
    // empty in both calls.
    editor_->viewport().setCtrlPressed(true);
    wheel(tiles, 120);
    EXPECT_EQ(page_->zoomStep(), -2);
    editor_->viewport().setCtrlPressed(false);
}

TEST(FrontElision, NamesKeepTheirEnding) {
    QFont font = QApplication::font();
    font.setPixelSize(11);
    const QFontMetricsF metrics(font);
    const QString name = QStringLiteral("holiday_on_the_beach_2023.mp4");
    // A name is shown whole only if it still fits with one extra character, "1", in front. This is
    // exactly the smallest width that allows it, so the loop's whole - 1 is the first that
    // shortens the name.
    const double whole = metrics.horizontalAdvance(QStringLiteral("1") + name);
    EXPECT_EQ(frontElidedName(name, metrics, whole), name) << "fits with one spare character";

    for (const double width : {whole - 1, 80.0, 40.0}) {
        const QString shown = frontElidedName(name, metrics, width);
        ASSERT_TRUE(shown.startsWith(QStringLiteral("..."))) << width;
        const QString ending = shown.mid(3);
        EXPECT_TRUE(name.endsWith(ending)) << width;
        // The three dots are measured as the text "123", so the shown ending has to fit next to
        // that. The following check adds one more character of the name, which must no longer fit;
        // together they pin down a single possible ending.
        EXPECT_LE(metrics.horizontalAdvance(QStringLiteral("123") + ending), width) << "the ending fits";
        EXPECT_GT(metrics.horizontalAdvance(QStringLiteral("123") + name.right(ending.size() + 1)), width)
            << "and is the longest that fits";
    }
    EXPECT_TRUE(frontElidedName(name, metrics, 80).endsWith(QStringLiteral(".mp4")));
    EXPECT_EQ(frontElidedName(name, metrics, 5), QStringLiteral("...")) << "not even \"123\" fits";
    // An empty name stays empty even at a width where another name is reduced to its dots.
    EXPECT_EQ(frontElidedName(QString(), metrics, 5), QString());
}

TEST_F(MaterialPageTest, ClicksSelectAloneOrWithControl) {
    importAll({makePicture(media(), QStringLiteral("a.png")), makePicture(media(), QStringLiteral("b.png")),
               makePicture(media(), QStringLiteral("c.png"))});
    MaterialList* list = page_->list();
    // A point 6 pixels below the first tile's lower edge, which lies in the gap and belongs to no
    // tile.
    const QPoint between = (list->tileRect(0).bottomLeft() + QPointF(2, 6)).toPoint();
    // The steps build on each other: each row starts with the selection that the row before left.
    // In the gap, a plain click clears the selection while Control leaves it alone.
    const struct {
        const char* action;
        int tile;  // -1: between the tiles
        Qt::KeyboardModifiers modifiers;
        QStringList selection;
    } steps[] = {
        {"click a", 0, Qt::NoModifier, {"a.png"}},
        {"control-click b", 1, Qt::ControlModifier, {"a.png", "b.png"}},
        {"control-click a", 0, Qt::ControlModifier, {"b.png"}},
        {"click c", 2, Qt::NoModifier, {"c.png"}},
        {"control-click between", -1, Qt::ControlModifier, {"c.png"}},
        {"click between", -1, Qt::NoModifier, {}},
    };
    for (const auto& step : steps) {
        if (step.tile >= 0)
            click(step.tile, step.modifiers);
        else
            QTest::mouseClick(list, Qt::LeftButton, step.modifiers, between);
        EXPECT_EQ(selectedNames(), step.selection) << step.action;
        EXPECT_TRUE(list->hasFocus()) << step.action;
    }

    // Control tracked from the keyboard: a key-down anywhere, then a plain click adds.
    click(0);
    // The key goes to the window and not to the list, and the following click carries no modifier.
    // Only the list's own record of the key can make that click add to the selection.
    QTest::keyPress(window_.get(), Qt::Key_Control);
    EXPECT_TRUE(list->controlHeld());
    click(1);
    EXPECT_EQ(selectedNames(), (QStringList{"a.png", "b.png"}));
    QTest::keyRelease(window_.get(), Qt::Key_Control);
    EXPECT_FALSE(list->controlHeld());
    grab(page_, "material_page_selection");
}

TEST_F(MaterialPageTest, NamesShowAsTheyAreInTilesAndTooltips) {
    // Tags and an ampersand, which a rich-text tooltip would swallow or alter if the name were put
    // in unescaped.
    const QString odd = QStringLiteral("<b>bold<_b> & <img src=x>.png");
    importAll({makePicture(media(), odd)});
    MaterialList* list = page_->list();
    // The first three characters are left out because they are the dots of a shortened name; what
    // remains must be the end of the real name, with nothing escaped.
    EXPECT_TRUE(odd.endsWith(list->shownName(0).mid(3))) << "the name line is the name's own text";
    const QPoint at = list->tileRect(0).center().toPoint();
    QHelpEvent help(QEvent::ToolTip, at, list->mapToGlobal(at));
    QCoreApplication::sendEvent(list, &help);
    ASSERT_TRUE(waitUntil([] { return QToolTip::isVisible(); }));
    // Renders the tooltip's text the way a rich-text view does and reads back the plain text.
    // Markup taken as such would be missing from it.
    QTextDocument shown;
    shown.setHtml(QToolTip::text());
    EXPECT_EQ(shown.toPlainText(), odd) << "the markup in the name is not taken as markup";
    QToolTip::hideText();
}

TEST_F(MaterialPageTest, ADragCarriesOnlyTheDraggedMaterial) {
    importAll({makePicture(media(), QStringLiteral("a.png")), makePicture(media(), QStringLiteral("b.png")),
               makePicture(media(), QStringLiteral("c.png"), Qt::blue)});
    MaterialList* list = page_->list();
    // Presses inside the tile, moves 30 pixels to the right and releases. The move must go beyond
    // Qt's start distance for drags, or it would count as a click. The move event is made by hand
    // so that it reports the left button as held.
    const auto dragTile = [list](int tile, Qt::KeyboardModifiers modifiers) {
        const QPoint start = (list->tileRect(tile).topLeft() + QPointF(20, 10)).toPoint();
        QTest::mousePress(list, Qt::LeftButton, modifiers, start);
        const QPoint to = start + QPoint(30, 0);
        QMouseEvent move(QEvent::MouseMove, to, list->mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                         modifiers);
        QCoreApplication::sendEvent(list, &move);
        QTest::mouseRelease(list, Qt::LeftButton, modifiers, to);
    };
    DragCatcher catcher;
    // Two other tiles are selected first, so that dragging the third shows that they neither
    // travel along nor stay selected.
    click(0);
    click(1, Qt::ControlModifier);
    dragTile(2, Qt::NoModifier);
    ASSERT_EQ(catcher.caught().size(), 1u);
    EXPECT_EQ(catcher.caught()[0].resource, editor_->resources().materials()[2]) << "the material itself";
    EXPECT_EQ(selectedNames(), (QStringList{"c.png"})) << "without Control it becomes the only one";
    const QSize image = catcher.caught()[0].imageSize;
    // The drag image is scaled to fit into 92 x 48 with its proportions kept, so it must touch at
    // least one of the two limits.
    EXPECT_TRUE(image.width() <= 92 && image.height() <= 48 && (image.width() == 92 || image.height() == 48))
        << image.width() << "x" << image.height();
    const QRectF tile = list->tileRect(2);
    // The tile was pressed 20 pixels from its left edge, and that distance shrinks with the image:
    // at half the tile's width it would be held at 10.
    EXPECT_NEAR(catcher.caught()[0].grabOffset.x(), 20.0 / tile.width() * image.width(), 1.0)
        << "held where the tile was grabbed";

    dragTile(0, Qt::ControlModifier);
    ASSERT_EQ(catcher.caught().size(), 2u);
    EXPECT_EQ(catcher.caught()[1].resource, editor_->resources().materials()[0]);
    EXPECT_EQ(selectedNames(), (QStringList{"c.png", "a.png"})) << "with Control it joins the selection";
    // The tile is already selected, where a Control-click would take it out again; a drag with
    // Control has to leave it in.
    dragTile(0, Qt::ControlModifier);
    EXPECT_EQ(selectedNames(), (QStringList{"c.png", "a.png"})) << "a drag never removes";
}

// Starts with the other tile selected, so the right click must move the selection before the
// menu's Delete acts on it. The question counting one item confirms that a.png is no longer
// included.
TEST_F(MaterialPageTest, TheTileMenuSelectsTheTileAndDeletes) {
    importAll({makePicture(media(), QStringLiteral("a.png")), makePicture(media(), QStringLiteral("b.png"))});
    click(0);
    const QPoint at = page_->list()->tileRect(1).center().toPoint();
    QTest::mousePress(page_->list(), Qt::RightButton, Qt::NoModifier, at);
    QTest::mouseRelease(page_->list(), Qt::RightButton, Qt::NoModifier, at);
    EXPECT_EQ(selectedNames(), (QStringList{"b.png"}));
    QMenu* menu = page_->list()->contextMenu();
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("Delete"));
    // Triggers the entry directly rather than by a click in the popup. Deletion still passes
    // through the same question as the button.
    menu->actions()[0]->trigger();
    const QList<MessageDialog*> boxes = openBoxes(window_.get(), QStringLiteral("deleteQuestion"));
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0]->messageLabel()->text(),
              QStringLiteral("Are you sure to delete the currently selected 1 item?"));
    ASSERT_TRUE(press(boxes[0], 0));
    EXPECT_EQ(names(), (QStringList{"a.png"}));
}

TEST_F(MaterialPageTest, TheFilterOffersFiveKindsAndClearsTheSelection) {
    const QString picture = makePicture(media(), QStringLiteral("pic.png"));
    importAll({picture, makeSound(media(), QStringLiteral("tone.wav"))});
    EXPECT_EQ(
        page_->filterBox()->items(),
        (QList<EditMaterialType>{EditMaterialType::none, EditMaterialType::video, EditMaterialType::image,
                                 EditMaterialType::music, EditMaterialType::subtitle}))
        << "recordings are not offered";
    click(0);
    ASSERT_EQ(selectedNames().size(), 1);
    page_->filterBox()->open();
    DropDownList* list = page_->filterBox()->list();
    ASSERT_NE(list, nullptr);
    grab(list->window(), "material_filter_list");
    // The index follows the five kinds checked above, counted from 0: none, video, image, music.
    list->choose(3);  // Music
    QCoreApplication::processEvents();
    // The filter lives in the resource model, while the selection belongs to the page and is
    // cleared by the change.
    EXPECT_EQ(editor_->resources().filter(), EditMaterialType::music);
    EXPECT_TRUE(page_->selection().empty());
    ASSERT_EQ(page_->list()->materials().size(), 1u);
    EXPECT_EQ(nameOf(page_->list()->materials()[0]), QStringLiteral("tone.wav"));
}

TEST_F(MaterialPageTest, ANewPageResetsZoomAndSelectionAndKeepsTheFilter) {
    // The pane brings its own page, so the fixture's page is removed first and page_ is pointed at
    // the new one; the helpers then work on the page inside the pane.
    delete page_.data();
    auto* pane = new ResourceWidget(*editor_, services(), window_.get());
    window_->setCentralWidget(pane);
    auto* page = qobject_cast<ResourceMaterialPage*>(pane->page());
    ASSERT_NE(page, nullptr);
    page_ = page;
    importAll({makePicture(media(), QStringLiteral("a.png"))});
    page->setZoomStep(2);
    click(0);
    page->chooseFilter(EditMaterialType::image);
    // Choosing the filter has just cleared the selection, so the tile is clicked again. Without
    // this, the empty selection on the new page would prove nothing.
    click(0);
    ASSERT_EQ(page->selection().size(), 1u);

    pane->tab(ResourcePageIndex::works)->click();
    EXPECT_EQ(editor_->appModel().resourcePage(), ResourcePageIndex::works);
    EXPECT_TRUE(page_.isNull()) << "the page went with its tab";
    pane->tab(ResourcePageIndex::material)->click();
    page_ = qobject_cast<ResourceMaterialPage*>(pane->page());
    ASSERT_FALSE(page_.isNull());
    EXPECT_EQ(page_->zoomStep(), 0);
    EXPECT_EQ(page_->list()->cellSize(), QSizeF(95, 75));
    EXPECT_TRUE(page_->selection().empty());
    // The filter survives because the resource model keeps it; zoom and selection were the old
    // page's own state and went with it.
    EXPECT_EQ(editor_->resources().filter(), EditMaterialType::image);
}

// The running import belongs to the importer reached through the resource model, so deleting the
// page in the middle must neither cancel the import nor leave it loading for ever.
TEST_F(MaterialPageTest, AnImportOutlivesThePageThatStartedIt) {
    const QString video = makeVideo(media(), QStringLiteral("clip.mp4"));
    page_->addMaterial({video}).detach();
    ASSERT_TRUE(page_->isLoading());
    delete page_.data();
    ASSERT_TRUE(waitUntil([&] { return editor_->resources().materials().size() == 1; }));
    EXPECT_FALSE(MaterialImporter::of(editor_->resources()).isLoading());
    EXPECT_EQ(ChangeStack::instance().undoCount(), 1u);

    makePage();
    page_->addMaterial({video}).detach();
    // The video arrived after its page was gone, yet the new page treats it as a duplicate. The
    // box stays open here, and TearDown closes it to let the second import end.
    ASSERT_TRUE(waitUntil([&] { return !openBoxes(window_.get()).isEmpty(); }))
        << "a new page sees the import";
}

}  // namespace

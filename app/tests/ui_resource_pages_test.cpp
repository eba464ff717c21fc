// The resource pane's tab column, the transition page and the sticker page: tabs and their pages made anew,
// the 14 transitions in the page's order with new identifiers each showing, the selected frame and the
// drag payloads, and the sticker grid over stickers of the asset bundle scanned from disk: cell sizes,
// playback while hovered (GIF and Lottie pictures change over time) and the cover otherwise.
#include <QAbstractButton>
#include <QFile>
#include <QScrollArea>

#include <set>

#include "asset_bundle.h"
#include "ui/view_model/app_model.h"
#include "ui/view_model/language_provider.h"
#include "ui/view_model/resource_model.h"
#include "ui/view_model/sticker_data.h"
#include "ui/view_model/transition_data.h"
#include "ui/widget/resource/gif_view.h"
#include "ui/widget/resource/resource_material_page.h"
#include "ui/widget/resource/resource_sticker_page.h"
#include "ui/widget/resource/resource_transition_page.h"
#include "ui/widget/resource/resource_widget.h"
#include "ui/widget/resource/resource_work_page.h"
#include "ui/widget/resource/sticker_list.h"
#include "ui/widget/resource/transition_list.h"
#include "ui_resource_support.h"

namespace {

using namespace resourcetest;

// Registration has to happen before the tests run, so it is done while the program's statics are
// initialised. The comma expression throws away the returned pointer and yields true, and
// googletest takes ownership of the environment.
[[maybe_unused]] const bool g_environment =
    (::testing::AddGlobalTestEnvironment(new UiEnvironment("ui_resource_pages")), true);

// Shared ground for every test here: a shown window and an editor, over which each test builds its
// own pane or page.
class PaneTest : public EditorFixture {
  protected:
    void SetUp() override {
        EditorFixture::SetUp();
        // A skip raised in the base SetUp only returns from that function, so it must be asked for
        // again here before the editor is made.
        if (IsSkipped()) return;
        makeEditor();
        window_->show();
        // Mouse clicks, layout and grabs below need a window that is really on screen, so a window
        // that never becomes exposed ends the test here.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    }
};

TEST_F(PaneTest, TabsChooseThePageAndEachShowingMakesItAnew) {
    // The pane is a child of the window, yet the test deletes it by hand further down. Deleting a
    // child widget also takes it off its parent, so the window does not delete it a second time.
    auto* pane = new ResourceWidget(*editor_, ResourceServices{}, window_.get());
    window_->setCentralWidget(pane);
    QCoreApplication::processEvents();
    const struct {
        ResourcePageIndex page;
        const char* label;
        const char* pageName;
    } tabs[] = {{ResourcePageIndex::material, "Material", "materialPage"},
                {ResourcePageIndex::transition, "Transition", "transitionPage"},
                {ResourcePageIndex::gif, "Stickers", "stickerPage"},
                {ResourcePageIndex::works, "Works", "worksPage"}};
    EXPECT_EQ(pane->page()->objectName(), QStringLiteral("materialPage")) << "the model's page at start";
    for (const auto& tab : tabs) {
        QAbstractButton* button = pane->tab(tab.page);
        EXPECT_EQ(button->size(), QSize(112, 48));
        EXPECT_EQ(button->text(), QString::fromLatin1(tab.label));
        // A QPointer turns null when its widget is destroyed, which tells a deleted page from one
        // that is merely hidden. A raw pointer could not show this, as a new page may get the old
        // address.
        const QPointer<QWidget> before = pane->page();
        QTest::mouseClick(button, Qt::LeftButton);
        QCoreApplication::processEvents();
        EXPECT_EQ(editor_->appModel().resourcePage(), tab.page);
        EXPECT_EQ(pane->page()->objectName(), QString::fromLatin1(tab.pageName));
        // Material is the page at start, so the first click does not change the page and nothing
        // is asserted about the old one. Each later tab differs from the tab before it.
        if (tab.page != ResourcePageIndex::material) {
            EXPECT_TRUE(before.isNull()) << "the old page went";
        }
        EXPECT_EQ(pane->page()->geometry().left(), 112) << "beside the tab column";
        if (tab.page == ResourcePageIndex::transition) grab(pane, "pane_transitions");
    }
    // Another notice of the application model keeps the page.
    const QPointer<QWidget> works = pane->page();
    editor_->appModel().setPreviewMaximized(false);
    editor_->appModel().notifyChanged();
    // Had the page been rebuilt, the QPointer would be null and the comparison would fail, even if
    // the new page sat at the old address.
    EXPECT_EQ(pane->page(), works.data());

    // The pane made again (the main window back from a property panel) shows the model's page.
    delete pane;
    // The choice of page lives in the application model, not in the pane. Works was the last tab
    // clicked and is not the page at start, so a new pane showing it must have read the model.
    pane = new ResourceWidget(*editor_, ResourceServices{}, window_.get());
    EXPECT_EQ(pane->shownPage(), ResourcePageIndex::works);
    EXPECT_EQ(pane->page()->objectName(), QStringLiteral("worksPage"));
    delete pane;
}

TEST_F(PaneTest, TransitionsComeInThePagesOrderWithNewIdentifiersEachShowing) {
    const std::vector<std::shared_ptr<TransitionData>> first = ResourceTransitionPage::makeTransitions();
    const std::vector<std::shared_ptr<TransitionData>> second = ResourceTransitionPage::makeTransitions();
    // The rows stand in the order expected of the page. The label is a function pointer, so it is
    // called at comparison time in the language then in force; the fixed English text is compared
    // only when that language is English. The function name does not always follow the shader
    // name, as with scale_in and getClipCentre.
    const struct {
        const char* shader;
        QString (*label)();
        const char* english;
    } expected[] = {
        {"clip_banding", &LanguageProvider::getClipBanding, "Band Wipe"},
        {"clip_box", &LanguageProvider::getClipBox, "Iris Box"},
        {"clip_circle", &LanguageProvider::getClipCircle, "Iris Circle"},
        {"clip_cross", &LanguageProvider::getClipCross, "Iris Cross"},
        {"clip_herase", &LanguageProvider::getClipHerase, "Lateral Erase"},
        {"clip_open", &LanguageProvider::getClipOpen, "Barn Doors"},
        {"clip_radial", &LanguageProvider::getClipRadial, "Radial Wipe"},
        {"clip_winshades", &LanguageProvider::getClipWinshades, "Venetian Blinds"},
        {"over_black", &LanguageProvider::getOverBlack, "Overlap_Black"},
        {"over_cross", &LanguageProvider::getOverCross, "Overlap_Cross"},
        {"over_white", &LanguageProvider::getOverWhite, "Overlap_White"},
        {"scale_boxes", &LanguageProvider::getScaleBoxes, "Scale_Boxes"},
        {"scale_in", &LanguageProvider::getClipCentre, "Iris Centre"},
        {"trans_move", &LanguageProvider::getClipMove, "Translation"},
    };
    // This has to stop the test on failure, because the loop indexes the 14 expected rows by the
    // size of the list.
    ASSERT_EQ(first.size(), 14u);
    std::set<QString> identifiers;
    for (std::size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(first[i]->shader(), QString::fromLatin1(expected[i].shader)) << i;
        EXPECT_EQ(first[i]->label(), expected[i].label()) << i;
        if (LanguageProvider::isEnglish()) {
            EXPECT_EQ(first[i]->label(), QString::fromUtf8(expected[i].english));
        }
        EXPECT_TRUE(AssetBundle::contains(first[i]->thumbnailPath()))
            << first[i]->thumbnailPath().toStdString();
        identifiers.insert(first[i]->uuid());
        identifiers.insert(second[i]->uuid());
    }
    // Both lists feed one set: 2 x 14 = 28. An identifier repeated within a list or between the
    // two would make the set smaller.
    EXPECT_EQ(identifiers.size(), 28u) << "every showing makes new identifiers";
}

TEST_F(PaneTest, AClickFramesTheTransitionAndADragCarriesIt) {
    auto* page = new ResourceTransitionPage(window_.get());
    window_->setCentralWidget(page);
    window_->resize(560, 600);
    QCoreApplication::processEvents();
    TransitionList* grid = page->grid();
    const MaxExtentGrid layout = grid->grid();
    EXPECT_LE(layout.cellWidth, 94.0);
    // The height follows the width at 74 to 94, so a cell narrowed to 47 is 37 high.
    EXPECT_NEAR(layout.cellHeight / layout.cellWidth, 74.0 / 94.0, 1e-9);
    // These are floating-point rectangles, whose right edge is left plus width, so the difference
    // is the whole gap without the one-pixel offset of QRect.
    EXPECT_NEAR(layout.cell(1).left() - layout.cell(0).right(), 10, 1e-9);
    EXPECT_EQ(grid->selectedIndex(), -1);

    const int centre = 12;  // "scale_in", Iris Centre
    QTest::mouseClick(grid, Qt::LeftButton, Qt::NoModifier, grid->pictureRect(centre).center().toPoint());
    EXPECT_EQ(grid->selectedIndex(), centre);
    const QImage shot = grab(grid, "transition_selected");
    const QRectF frame = grid->pictureRect(centre);
    // The sample lies one pixel inside the left edge, halfway down, where the frame is drawn.
    // Widget coordinates are used as image pixels, which holds while the grab has one pixel per
    // widget unit.
    EXPECT_EQ(shot.pixelColor(QPointF(frame.left() + 1, frame.center().y()).toPoint()),
              QColor(0xf5, 0xa6, 0x23));
    // A cell that was not clicked must lack the colour at the same spot, otherwise the check above
    // would prove nothing about selection.
    const QRectF other = grid->pictureRect(0);
    EXPECT_NE(shot.pixelColor(QPointF(other.left() + 1, other.center().y()).toPoint()),
              QColor(0xf5, 0xa6, 0x23));

    // The catcher must exist before the move below, since the drag starts while that event is
    // being handled.
    DragCatcher catcher;
    const QPoint start = grid->pictureRect(3).center().toPoint();
    QTest::mousePress(grid, Qt::LeftButton, Qt::NoModifier, start);
    const QPoint to = start + QPoint(0, 30);
    // In a move event the changed button is NoButton and the held ones come in the next argument.
    // The 30 pixels travelled are well past Qt's default start distance of 10.
    QMouseEvent move(QEvent::MouseMove, to, grid->mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(grid, &move);
    QTest::mouseRelease(grid, Qt::LeftButton, Qt::NoModifier, to);
    ASSERT_EQ(catcher.caught().size(), 1u);
    // The cast gives null for a resource of another type, and the assertion then stops the test
    // before the pointer is used.
    const auto transition = std::dynamic_pointer_cast<TransitionData>(catcher.caught()[0].resource);
    ASSERT_TRUE(transition);
    EXPECT_EQ(transition->shader(), QStringLiteral("clip_cross"));
    // Cell 12 was selected until now, so index 3 can only come from this press and drag.
    EXPECT_EQ(grid->selectedIndex(), 3) << "starting a drag selects";
    const QSize image = catcher.caught()[0].imageSize;
    // The drag picture is scaled to fit 92 x 48 and touches at least one side. A 16:9 picture at
    // full width would be about 52 high, so it is limited by height and comes out about 85 x 48.
    EXPECT_TRUE(image.width() <= 92 && image.height() <= 48 && (image.width() == 92 || image.height() == 48));
}

// Stickers of the asset bundle written to a folder, as start-up writes them.
class StickerPageTest : public PaneTest {
  protected:
    void SetUp() override {
        PaneTest::SetUp();
        if (IsSkipped()) return;
        // The host is made before the model and released after it, because the model's scan still
        // needs the host's loop when it ends.
        host_ = std::make_unique<Host>();
        QDir folder(folder_.filePath(QStringLiteral("gif")));
        ASSERT_TRUE(folder.mkpath(QStringLiteral(".")));
        for (const char* name :
             {"assets/images/gif/thumbsup/thumbsup_1.gif", "assets/images/gif/json/heart.json",
              "assets/images/gif/bubble/bubble_2.gif"}) {
            // Only the part after the last slash is kept, so "assets/images/gif/json/heart.json"
            // becomes "heart.json" and all three files lie side by side in one folder.
            QFile file(folder.filePath(QString::fromLatin1(name).section(QLatin1Char('/'), -1)));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            // The file object ends with each pass of the loop, which closes it, so the contents
            // are on disk before the model starts to scan.
            file.write(AssetBundle::read(QString::fromLatin1(name)));
        }
        ResourceModel::Options options;
        options.stickerFolder = folder.path();
        resources_ = std::make_unique<ResourceModel>(options);
        // The scan goes on after the constructor returns, so the tests wait for all three stickers
        // before they index into the list.
        ASSERT_TRUE(waitUntil([&] { return resources_->stickers().size() == 3; }));
    }
    void TearDown() override {
        // The page was built on the model, so it goes first. TearDown also runs after a skipped or
        // failed SetUp, and deleting a null pointer or resetting an empty one does nothing.
        delete page_.data();
        resources_.reset();
        // The scan's last pause ends on the host's loop; it must run before that loop goes.
        QTest::qWait(50);
        PaneTest::TearDown();
        host_.reset();
    }
    // Relies on the grid's views having the same indices as the model's stickers, and on page_
    // being set. With two GIF files present, ".gif" gives whichever comes first in the model; no
    // match gives null.
    GifView* viewOf(const QString& suffix) {
        for (int i = 0; i < static_cast<int>(resources_->stickers().size()); ++i)
            if (resources_->stickers()[i]->path().endsWith(suffix)) return page_->grid()->view(i);
        return nullptr;
    }

    std::unique_ptr<Host> host_;
    std::unique_ptr<ResourceModel> resources_;
    // The window is the page's parent and may delete it first; the QPointer then becomes null and
    // TearDown has nothing left to delete.
    QPointer<ResourceStickerPage> page_;
};

TEST_F(StickerPageTest, TheGridKeepsCellsWithinFiftyPixels) {
    page_ = new ResourceStickerPage(*resources_, window_.get());
    window_->setCentralWidget(page_);
    for (const int width : {300, 331, 420}) {
        window_->resize(width, 400);
        QCoreApplication::processEvents();
        const MaxExtentGrid layout = page_->grid()->grid();
        EXPECT_LE(layout.cellWidth, 50.0) << width;
        // The upper limit alone would also accept a grid with too many narrow columns; this lower
        // one catches that.
        EXPECT_GT(layout.cellWidth, 40.0) << "as few columns as keep the cells within 50 px, " << width;
        EXPECT_DOUBLE_EQ(layout.cellHeight, layout.cellWidth);
        // toAlignedRect rounds outwards to whole pixels: a cell from 8 to 56.4 gives a view from 8
        // to 57, 49 wide. A view may thus be slightly larger than its cell.
        EXPECT_EQ(page_->grid()->view(0)->geometry(), layout.cell(0).toAlignedRect());
        EXPECT_EQ(page_->grid()->view(0)->geometry().top(), 18);
        EXPECT_EQ(page_->grid()->view(0)->geometry().left(), 8);
    }
    grab(page_, "resource_sticker_page");
}

TEST_F(StickerPageTest, HoveringPlaysGifAndLottieAndLeavingShowsTheCover) {
    page_ = new ResourceStickerPage(*resources_, window_.get());
    window_->setCentralWidget(page_);
    window_->resize(300, 300);
    QCoreApplication::processEvents();
    for (const char* suffix : {".gif", ".json"}) {
        GifView* view = viewOf(QString::fromLatin1(suffix));
        ASSERT_NE(view, nullptr) << suffix;
        ASSERT_FALSE(view->cover().isNull()) << suffix;
        EXPECT_FALSE(view->isPlaying());
        EXPECT_EQ(view->currentImage(), view->cover());

        // Enter and leave are sent straight to the view, so the outcome does not hang on where the
        // real cursor is.
        QEnterEvent enter(QPointF(10, 10), view->mapToGlobal(QPointF(10, 10)),
                          view->mapToGlobal(QPointF(10, 10)));
        QCoreApplication::sendEvent(view, &enter);
        ASSERT_TRUE(view->isHovered());
        ASSERT_TRUE(view->isPlaying()) << suffix;
        // Two frames shown mean that playback is under way, so the shots below are not taken while
        // the picture is still loading.
        ASSERT_TRUE(waitUntil([&] { return view->framesShown() >= 2; })) << suffix;
        std::vector<QImage> shots;
        // Six shots with 90 ms between them cover about 450 ms.
        for (int i = 0; i < 6; ++i) {
            shots.push_back(view->grab().toImage());
            QTest::qWait(90);
        }
        // Each later shot is compared with the first, and one difference is enough, so an
        // animation that returns to its first picture in some shots still passes.
        const bool changed =
            std::any_of(shots.begin() + 1, shots.end(), [&](const QImage& shot) { return shot != shots[0]; });
        EXPECT_TRUE(changed) << suffix << ": the picture moves while hovered";
        // The character after the dot picks the name: 'g' for ".gif", 'j' for ".json".
        grab(view, suffix[1] == 'g' ? "sticker_hover_gif" : "sticker_hover_lottie");

        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(view, &leave);
        EXPECT_FALSE(view->isPlaying());
        EXPECT_EQ(view->currentImage(), view->cover()) << suffix;

        // Entering again starts from the first frame.
        QCoreApplication::sendEvent(view, &enter);
        // The count had reached at least 2 before, so it must have been reset. Either 0 or 1 is
        // accepted, as the first frame may or may not be shown yet.
        EXPECT_LE(view->framesShown(), 1) << suffix;
        QCoreApplication::sendEvent(view, &leave);
    }
}

TEST_F(StickerPageTest, ADragCarriesTheStickerWithItsCover) {
    page_ = new ResourceStickerPage(*resources_, window_.get());
    window_->setCentralWidget(page_);
    window_->resize(300, 300);
    QCoreApplication::processEvents();
    DragCatcher catcher;
    // Each sticker is a widget of its own, so the events go to the view in its local coordinates,
    // unlike the transition list, which takes them for all its cells.
    GifView* view = page_->grid()->view(1);
    QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    QMouseEvent move(QEvent::MouseMove, QPointF(40, 40), view->mapToGlobal(QPointF(40, 40)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view, &move);
    QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, QPoint(40, 40));
    ASSERT_EQ(catcher.caught().size(), 1u);
    // Compares pointers: the drag must carry the model's own sticker object, not a copy.
    EXPECT_EQ(catcher.caught()[0].resource, resources_->stickers()[1]);
    const QSize image = catcher.caught()[0].imageSize;
    // The cover is fitted into a 45-pixel square: a square one fills it, a 2:1 one is 45 wide and
    // about half as high.
    EXPECT_TRUE(image.width() <= 45 && image.height() <= 45 && (image.width() == 45 || image.height() == 45));
}

TEST_F(StickerPageTest, ThePageFollowsTheLibrary) {
    ResourceModel::Options options;
    // This folder is never created, so the scan finds no stickers.
    options.stickerFolder = folder_.filePath(QStringLiteral("nothing-here"));
    ResourceModel empty(options);
    auto* page = new ResourceStickerPage(empty, window_.get());
    QCoreApplication::processEvents();
    EXPECT_TRUE(page->grid()->stickers().empty()) << "an empty library shows an empty grid";
    // The page must go before the local model it was built on, which ends with this test while the
    // window lives on.
    delete page;

    page_ = new ResourceStickerPage(*resources_, window_.get());
    GifView* first = page_->grid()->view(0);
    emit resources_->changed();  // a notice without a change of the library
    // The same view pointer as before the notice means that the tiles were not rebuilt, which
    // would also have cut off any playback or drag in progress.
    EXPECT_EQ(page_->grid()->view(0), first) << "tiles are kept";
}

}  // namespace

// The about, version and follow dialogs: the version and build date lines, links and buttons that open their
// addresses through the desktop services (caught here, no browser starts), and a QR code that a reader of
// our own decodes back to the follow link from the dialog's own pixels.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDesktopServices>
#include <QLabel>
#include <QRegularExpression>
#include <QUrl>

#include <memory>
#include <vector>

#include <qrencode.h>

#include "support/qt_environment.h"
#include "ui/widget/dialog/about_us_dialog.h"
#include "ui/widget/dialog/app_version_info.h"
#include "ui/widget/dialog/link_label.h"
#include "ui/widget/dialog/project_links.h"
#include "ui/widget/dialog/qr_code.h"
#include "ui/widget/dialog/qr_code_dialog.h"
#include "ui/widget/dialog/version_update_dialog.h"
#include "ui/widget/parts/dialog_title_bar.h"
#include "ui_dialogs_qr_reader.h"
#include "ui_dialogs_test_support.h"

// Receives the addresses the dialogs open, in place of the browser.
class OpenedUrls : public QObject {
    Q_OBJECT

  public:
    // Replaces the handlers for the whole process. Qt calls the receiver by the slot's name,
    // "open", so that slot must keep its name and its single QUrl parameter, and the class needs
    // Q_OBJECT and the moc include at the end.
    OpenedUrls() {
        QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "open");
    }
    // Without this the process would keep handlers that point at a destroyed object.
    ~OpenedUrls() override {
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    }
    // In the order of opening, with repeats kept, so tests can compare whole sequences.
    std::vector<QUrl> urls;

  public slots:
    void open(const QUrl& url) { urls.push_back(url); }
};

namespace cutloom {
namespace {

// The pointer is never read: its initialiser registers the environment before main() runs, and
// gtest then owns the object. Environments are set up in the order of registration, the home one
// before the Qt one.
[[maybe_unused]] ::testing::Environment* const homeEnvironment =
    ::testing::AddGlobalTestEnvironment(new dialogs_test::HomeEnvironment);
[[maybe_unused]] ::testing::Environment* const qtEnvironment =
    ::testing::AddGlobalTestEnvironment(new embedder::testing::QtEnvironment("app_ui_dialogs_about"));

QUrl url(const char* address) {
    return QUrl(QString::fromLatin1(address));
}

// Sets English before each test, since the expected texts below are the English ones.
class AboutDialogsTest : public ::testing::Test {
  protected:
    void SetUp() override { dialogs_test::useLanguage(QStringLiteral("en")); }
    template <typename Dialog>
    void show(Dialog* dialog) {
        // open() returns at once, unlike exec(), so the test can go on clicking. A failed wait
        // returns only from show(), not from the calling test.
        dialog->open();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    }

    dialogs_test::ScopedWindow window_{QStringLiteral("en")};
    OpenedUrls opened_;
};

TEST_F(AboutDialogsTest, TheAboutDialogShowsTheVersionWithItsBuildNumberAndTheBuildDate) {
    struct Case {
        AppVersionInfo info;
        QString version;
        QString date;
    };
    // The date is zero-padded, so 3 May 2024 reads "2024.05.03". An invalid QDate gives an empty
    // text.
    for (const Case& c :
         {Case{{"1.4.2", "57", QDate(2024, 5, 3)}, "1.4.2(build version:57)", "2024.05.03"},
          Case{{"0.1.0", "0", QDate()}, "0.1.0(build version:0)", ""},
          Case{{"2.0.0", "1200", QDate(2031, 12, 31)}, "2.0.0(build version:1200)", "2031.12.31"}}) {
        EXPECT_EQ(c.info.versionText(), c.version);
        EXPECT_EQ(c.info.dateText(), c.date);
        AboutUsDialog dialog(window_.get(), c.info);
        // The colon is the full-width character and belongs to the label; an ASCII colon would not
        // match.
        EXPECT_EQ(dialog.versionLabel()->text(), QStringLiteral("Version：") + c.version);
        // Without a date the line shows its label alone.
        EXPECT_EQ(dialog.dateLabel()->text(), QStringLiteral("UpdateTime：") + c.date);
    }

    // This build's own: the project's version, a commit count and a real day no later than today.
    const AppVersionInfo current = AppVersionInfo::current();
    // Anchored at both ends: exactly three numbers, with no suffix after the last.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+\\.\\d+\\.\\d+$")).match(current.version).hasMatch())
        << current.version.toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+$")).match(current.buildNumber).hasMatch())
        << current.buildNumber.toStdString();
    EXPECT_TRUE(current.buildDate.isValid());
    EXPECT_LE(current.buildDate, QDate::currentDate());
}

TEST_F(AboutDialogsTest, TheAboutDialogsSixLinesAreEvenlySpacedAndItsLinksOpenTheirAddresses) {
    // On the heap because WA_DeleteOnClose makes the dialog delete itself; a dialog on the stack
    // would be destroyed twice.
    auto* dialog = new AboutUsDialog(window_.get(), AppVersionInfo{"1.4.2", "57", QDate(2024, 5, 3)});
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Turns null when the dialog is destroyed, which is how the end of the test sees the deletion.
    const QPointer<AboutUsDialog> watched(dialog);
    show(dialog);
    EXPECT_EQ(dialog->size(), QSize(560, 300));
    EXPECT_EQ(dialog->titleBar()->title(), QStringLiteral("About us"));

    ASSERT_EQ(dialog->lines().size(), 6);
    std::vector<int> centres;
    for (QWidget* line : dialog->lines())
        centres.push_back(line->geometry().center().y());
    for (std::size_t i = 2; i < centres.size(); ++i)
        EXPECT_NEAR(centres[i] - centres[i - 1], centres[1] - centres[0], 1) << "line " << i;

    ASSERT_EQ(dialog->links().size(), 3);
    std::vector<QUrl> expected;
    for (LinkLabel* link : dialog->links()) {
        EXPECT_TRUE(link->isVisible());
        EXPECT_TRUE(link->font().underline());
        EXPECT_EQ(link->cursor().shape(), Qt::PointingHandCursor);
        QTest::mouseClick(link, Qt::LeftButton);
        expected.push_back(link->url());
    }
    // Two of the three links share the website's address, so the comparison covers order and
    // repeats, first for the links' own addresses and then for what was really opened.
    EXPECT_EQ(expected, (std::vector<QUrl>{url(project_links::kWebsite), url(project_links::kWebsite),
                                           url(project_links::kHelp)}));
    EXPECT_EQ(opened_.urls, expected);
    EXPECT_TRUE(dialog->isVisible()) << "a link leaves the dialog open";

    // A press that leaves the link before the release opens nothing.
    LinkLabel* first = dialog->links().front();
    QTest::mousePress(first, Qt::LeftButton);
    // The point is relative to the link, so (-5, -5) lies outside its upper left corner. The count
    // stays at the three clicks made before.
    QTest::mouseRelease(first, Qt::LeftButton, {}, QPoint(-5, -5));
    EXPECT_EQ(opened_.urls.size(), 3u);

    QTest::mouseClick(dialog->titleBar()->closeButton(), Qt::LeftButton);
    // Closing only posts the deletion. Sending the posted event here carries it out without a
    // return to the main event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(watched.isNull());
}

TEST_F(AboutDialogsTest, TheVersionDialogsOkOpensTheDownloadPageAndClosesCancelAndCloseOnlyClose) {
    struct Case {
        const char* button;
        QDialog::DialogCode result;
        std::vector<QUrl> opened;
    };
    for (const Case& c : {Case{"ok", QDialog::Accepted, {url(project_links::kDownload)}},
                          Case{"cancel", QDialog::Rejected, {}}, Case{"close", QDialog::Rejected, {}}}) {
        SCOPED_TRACE(c.button);
        // The recorder lives as long as the test, so the previous round's address has to go first.
        opened_.urls.clear();
        VersionUpdateDialog dialog(QStringLiteral("1.4.2"), window_.get());
        show(&dialog);
        EXPECT_EQ(dialog.size(), QSize(360, 150));
        EXPECT_EQ(dialog.titleBar()->title(), QStringLiteral("Version 1.4.2"));
        EXPECT_EQ(dialog.message()->text(),
                  QStringLiteral(
                      "The current version is v1.4.2, Check the official website for the latest version"));
        EXPECT_GE(dialog.okButton()->width(), 90);
        EXPECT_GE(dialog.okButton()->height(), 35);
        // QRect::right() is the last pixel inside, hence the extra 1: a button ending at pixel 172
        // and a neighbour at x 186 leave 186 - 172 - 1 = 13 free pixels.
        EXPECT_EQ(dialog.cancelButton()->x() - dialog.okButton()->geometry().right() - 1, 13);
        // Equal margins make the left edge plus the end of the right button equal the width. Two
        // 90-pixel buttons with the gap take 193; starting at 83 they end at pixel 275, and 83 +
        // 275 + 1 = 359 is within 2 of 360.
        EXPECT_NEAR(dialog.okButton()->geometry().left() + dialog.cancelButton()->geometry().right() + 1,
                    dialog.width(), 2)
            << "the buttons are centred";

        // Compared as std::string, since two char pointers would compare addresses.
        QAbstractButton* button = c.button == std::string("ok")       ? dialog.okButton()
                                  : c.button == std::string("cancel") ? dialog.cancelButton()
                                                                      : dialog.titleBar()->closeButton();
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(dialog.result(), c.result);
        EXPECT_EQ(opened_.urls, c.opened);
    }
}

// --- The QR code ------------------------------------------------------------------------------------------

dialogs_test::qr::Matrix matrixOf(const QrCode& code) {
    // Filled row by row, so the module at (x, y) has index y * size + x, the layout the reader
    // expects.
    dialogs_test::qr::Matrix m;
    m.size = code.size();
    for (int y = 0; y < code.size(); ++y)
        for (int x = 0; x < code.size(); ++x)
            m.dark.push_back(code.isDark(x, y));
    return m;
}

// The reader against a published vector: "HELLO WORLD" at level M is version 1 with these 16 data and 10
// error-correction codewords, whichever mask the encoder picks.
TEST(QrReader, ReadsTheKnownHelloWorldCodewords) {
    // The C library allocates the code, so QRcode_free has to release it, also when an assertion
    // leaves the test early.
    const std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeString("HELLO WORLD", 1, QR_ECLEVEL_M, QR_MODE_8, 1), &QRcode_free);
    ASSERT_NE(code, nullptr);
    dialogs_test::qr::Matrix m;
    m.size = code->width;
    // Only the lowest bit tells dark from light; libqrencode keeps flags about the module's role
    // in the others.
    for (int i = 0; i < code->width * code->width; ++i)
        m.dark.push_back((code->data[i] & 1) != 0);
    const dialogs_test::qr::Reading reading = dialogs_test::qr::read(m);
    EXPECT_TRUE(reading.failure.isEmpty()) << reading.failure.toStdString();
    EXPECT_EQ(reading.version, 1);
    EXPECT_EQ(reading.level, 'M');
    EXPECT_EQ(reading.codewords,
              (std::vector<std::uint8_t>{32, 91,  11, 120, 209, 114, 220, 77,  67,  64,  236, 17, 236,
                                         17, 236, 17, 196, 35,  39,  119, 235, 215, 231, 226, 93, 23}));
    EXPECT_EQ(reading.text, QByteArray("HELLO WORLD"));

    // One module turned over fails the read: the reader checks, it does not correct.
    m.dark[static_cast<std::size_t>(12 * m.size + 12)] = !m.dark[static_cast<std::size_t>(12 * m.size + 12)];
    // Version 1 has 21 modules a side, so the module turned over, row 12 and column 12, is index
    // 12 * 21 + 12 = 264. It lies in the data area, away from the finder and timing patterns.
    EXPECT_FALSE(dialogs_test::qr::read(m).failure.isEmpty());
}

// Each text fits its expected version but not the one below. The mixed text is 38 bytes in UTF-8,
// for example: version 3 at level Q holds 32 bytes, version 4 holds 46. The last check asks for
// 3000 bytes, above the 2953 that the largest code holds at level L.
TEST(QrCodeEncoding, HoldsTheBytesAsTheyAreInTheSmallestVersion) {
    struct Case {
        QByteArray text;
        QrCode::Level level;
        int version;
        char levelName;
    };
    const QByteArray mixed = QStringLiteral("Cutloom 剪辑 https://x.example/a?b=c").toUtf8();
    for (const Case& c :
         {Case{"a", QrCode::Level::Low, 1, 'L'}, Case{project_links::kFollow, QrCode::Level::Medium, 3, 'M'},
          Case{mixed, QrCode::Level::Quartile, 4, 'Q'},
          Case{"lower case stays lower case, 0123456789", QrCode::Level::High, 5, 'H'},
          Case{QByteArray(100, 'z'), QrCode::Level::Medium, 6, 'M'}}) {
        SCOPED_TRACE(c.text.toStdString());
        const std::optional<QrCode> code = QrCode::encode(c.text, c.level);
        ASSERT_TRUE(code.has_value());
        EXPECT_EQ(code->version(), c.version);
        // Version 1 has 21 modules a side and each further version adds 4, so version 3 has 29.
        EXPECT_EQ(code->size(), 17 + 4 * c.version);
        const dialogs_test::qr::Reading reading = dialogs_test::qr::read(matrixOf(*code));
        EXPECT_TRUE(reading.failure.isEmpty()) << reading.failure.toStdString();
        EXPECT_EQ(reading.level, c.levelName);
        EXPECT_EQ(reading.text, c.text);
    }
    // Beyond the largest code: none, no crash.
    EXPECT_FALSE(QrCode::encode(QByteArray(3000, 'x'), QrCode::Level::Low).has_value());
}

TEST_F(AboutDialogsTest, TheFollowDialogsPixelsDecodeToTheFollowLink) {
    auto* dialog = new QrCodeDialog(window_.get());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    const QPointer<QrCodeDialog> watched(dialog);
    show(dialog);
    EXPECT_EQ(dialog->size(), QSize(340, 320));
    EXPECT_EQ(dialog->link(), QByteArray(project_links::kFollow));
    // (340 - 270) / 2 = 35 and (320 - 270) / 2 = 25.
    EXPECT_EQ(dialog->codeArea(), QRect(35, 25, 270, 270)) << "270 px, centred";
    EXPECT_LE((dialog->geometry().center() - window_.get()->frameGeometry().center()).manhattanLength(), 2)
        << "centred over the window";

    const QImage image = dialogs_test::grab(dialog, "qr_code_dialog");
    // Light grey at 80 % around the code, white under it.
    const QRgb ground = image.pixel(10, 160);
    // 80 % of 255 is 204.
    EXPECT_EQ(qAlpha(ground), 204);
    EXPECT_EQ(image.pixel(dialog->codeArea().topLeft() + QPoint(2, 2)), qRgba(255, 255, 255, 255));

    const std::optional<dialogs_test::qr::Matrix> m = dialogs_test::qr::sample(image, dialog->codeArea());
    ASSERT_TRUE(m.has_value()) << "no code of whole-pixel modules in the white square";
    const dialogs_test::qr::Reading reading = dialogs_test::qr::read(*m);
    EXPECT_TRUE(reading.failure.isEmpty()) << reading.failure.toStdString();
    EXPECT_EQ(reading.text, QByteArray(project_links::kFollow));
    // The quiet zone: four light modules on every side within the white square.
    const int module = dialog->codeArea().width() / (m->size + 2 * QrCode::kQuietZone);
    // The division rounds down to whole pixels: a 29-module code with four light modules on each
    // side spans 37, and 270 / 37 gives 7 pixels a module.
    EXPECT_GE(module, 4) << "large enough for a camera";
    // Grows into the bounding box of the dark pixels; uniting with the empty start rectangle
    // yields the first pixel's own. Pixels outside the code area, such as those of the close
    // button, do not count.
    QRect dark;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 128 && dialog->codeArea().contains(x, y))
                dark |= QRect(x, y, 1, 1);
    EXPECT_GE(dark.left() - dialog->codeArea().left(), 4 * module);
    EXPECT_GE(dialog->codeArea().right() - dark.right(), 4 * module);
    EXPECT_GE(dark.top() - dialog->codeArea().top(), 4 * module);
    EXPECT_GE(dialog->codeArea().bottom() - dark.bottom(), 4 * module);

    // 5 pixels from the right edge of the 340-pixel dialog: 340 - 5 - 25 = 310.
    EXPECT_EQ(dialog->closeButton()->geometry(), QRect(340 - 5 - 25, 8, 25, 25));
    QTest::mouseClick(dialog->closeButton(), Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(watched.isNull());
    EXPECT_TRUE(opened_.urls.empty());
}

}  // namespace
}  // namespace cutloom

#include "ui_dialogs_about_test.moc"

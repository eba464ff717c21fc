#pragma once

// Shared pieces of the property panel tests: the editor as start-up hands it over (window, English texts,
// context with a real project on the media core), the GUI thread marked and its text painter installed (the
// subtitle panel measures and draws text), the real host services in-process for video slices, and the
// saved project text that undo and redo must give back.

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QLineEdit>
#include <QTest>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "clients_qt_host_support.h"
#include "clients_tools.h"
#include "drawable/edit_image_slice.h"
#include "drawable/edit_text_slice.h"
#include "drawable/edit_video_slice.h"
#include "drawable/thread_role.h"
#include "embeded_plugin/embeded_plugin.h"
#include "embeded_plugin/qt/local_text_painter.h"
#include "embeded_plugin/qt/text_rasterizer.h"
#include "ui/view_model/app_model.h"
#include "ui/view_model/resource_model.h"
#include "ui/view_model/track_viewport_model.h"
#include "ui/widget/edit/panel_spin_box.h"
#include "ui/widget/parts/custom_spin_box.h"
#include "ui_startup_support.h"
#include "undo/add_slice_change.h"
#include "works/works_writer.h"

namespace edittest {

using namespace uitest;

class PanelFixture : public EditorFixture {
  protected:
    void SetUp() override {
        EditorFixture::SetUp();
        if (IsSkipped()) return;
        markUiThread();
        makeEditor();
        editor_->appModel().setFontList(
            {FontData{QStringLiteral("DejaVu Sans")}, FontData{QStringLiteral("DejaVu Serif")}});
        // Something else to take the focus, as a click elsewhere does.
        elsewhere_ = new QLineEdit(window_.get());
        elsewhere_->setObjectName(QStringLiteral("elsewhere"));
        window_->show();
        QApplication::setActiveWindow(window_.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    }
    void TearDown() override {
        delete panel_.data();
        EditorFixture::TearDown();
    }

    EditProject& project() { return editor_->project(); }
    ChangeStack& stack() { return ChangeStack::instance(); }
    // The project as a save writes it.
    std::string saved() { return WorksWriter(project(), &editor_->resources()).writeToString(); }

    // A picture slice of w x h on the default image track, through the undo stack (then forgotten); its
    // pixels all of one grey (200) unless a colour is given.
    std::shared_ptr<EditImageSlice> addImage(int width, int height, const QString& path,
                                             std::int64_t start = 0, std::int64_t duration = 5000,
                                             std::optional<QRgb> colour = std::nullopt) {
        auto image = std::make_shared<RgbaImage>();
        image->width = width;
        image->height = height;
        image->pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, 200);
        if (colour) {
            for (std::size_t i = 0; i < image->pixels.size(); i += 4) {
                image->pixels[i] = static_cast<std::uint8_t>(qRed(*colour));
                image->pixels[i + 1] = static_cast<std::uint8_t>(qGreen(*colour));
                image->pixels[i + 2] = static_cast<std::uint8_t>(qBlue(*colour));
                image->pixels[i + 3] = 255;
            }
        }
        auto slice = std::make_shared<EditImageSlice>(duration, image, path, start);
        stack().add(std::make_unique<AddSliceChange>(
            project(), project().getTypeTracks(EditTrackType::image).front(), slice));
        stack().clearHistory();
        return slice;
    }
    std::shared_ptr<EditTextSlice> addText(const QString& text, const QString& family, double size,
                                           std::int64_t start = 0) {
        auto slice =
            std::make_shared<EditTextSlice>(2000, start, QStringLiteral("t"),
                                            EditTextSlice::Style{family, size}, EditTextSlice::Options{text});
        stack().add(std::make_unique<AddSliceChange>(
            project(), project().getTypeTracks(EditTrackType::text).front(), slice));
        stack().clearHistory();
        return slice;
    }
    // Opens the panel as the layout does: the slice under edit, then the panel in the window.
    template <typename Panel, typename... Arguments>
    Panel* open(const std::shared_ptr<EditSlice>& slice, Arguments&&... arguments) {
        editor_->viewport().setEditingSlice(slice);
        auto* panel = new Panel(*editor_, std::forward<Arguments>(arguments)..., window_.get());
        window_->setCentralWidget(panel);
        panel_ = panel;
        panel->show();
        QCoreApplication::processEvents();
        return panel;
    }

    // A grab of the panel at a left pane's size, saved as <name>.png into $CUTLOOM_GRAB_DIR when that is set
    // (pictures to look at); the grab itself is answered.
    QImage grabPanel(QWidget* panel, const QString& name, QSize size = QSize(560, 640)) {
        window_->resize(size);
        QCoreApplication::processEvents();
        const QImage picture = panel->grab().toImage();
        if (const char* out = std::getenv("CUTLOOM_GRAB_DIR"))
            picture.save(QString::fromLocal8Bit(out) + QLatin1Char('/') + name + QStringLiteral(".png"));
        return picture;
    }

    // Types into a panel spin box as the user does (the old text selected first), without leaving it.
    static void type(PanelSpinBox* box, const QString& text) {
        QLineEdit* field = box->spinBox()->field();
        field->setFocus(Qt::MouseFocusReason);
        field->selectAll();
        QTest::keyClicks(field, text);
    }
    // The focus goes elsewhere: the edit ends.
    void leave() {
        elsewhere_->setFocus(Qt::MouseFocusReason);
        QCoreApplication::processEvents();
    }

    QLineEdit* elsewhere_ = nullptr;
    QPointer<QWidget> panel_;
    LocalTextPainter painter_;
    TextRasterizer::Scope painterScope_{painter_};
};

}  // namespace edittest

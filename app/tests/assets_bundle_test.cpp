// The asset bundle through its accessor: every path the editor names is there, pictures are drawn at twice
// their UI size, the looks of one button are one drawing in different colours, the logo is a real icon
// file, and missing or malformed paths fail with an error that names them.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <set>
#include <string>
#include <vector>

#include "asset_bundle.h"

namespace {

using cutloom::AssetBundle;
using cutloom::AssetMissingError;

// A bundle path with its size in the UI. The file itself must be twice as large each way: 150 x
// 116 here asks for a picture of 300 x 232 pixels.
struct Picture {
    const char* path;
    int uiWidth;
    int uiHeight;
};

// Every picture the editor loads, with the largest size it shows it at.
const Picture kPictures[] = {
    {"assets/images/icon.png", 18, 18},
    {"assets/images/logo.ico", 50, 50},
    {"assets/images/spinbox_up.png", 12, 12},
    {"assets/images/spinbox_down.png", 12, 12},
    {"assets/images/slider_handle.png", 12, 12},
    {"assets/images/xiala.png", 14, 14},
    {"assets/images/checkbox_checked.png", 16, 16},
    {"assets/images/checkbox_unchecked.png", 16, 16},
    {"assets/images/black_checkbox_checked.png", 20, 20},
    {"assets/images/black_checkbox_unchecked.png", 20, 20},
    {"assets/images/radio_check.png", 14, 14},
    {"assets/images/radio_check_disabled.png", 14, 14},
    {"assets/images/radio_default.png", 14, 14},
    {"assets/images/radio_hover.png", 14, 14},
    {"assets/images/setting_select_dir.png", 25, 25},
    {"assets/images/setting_select_dir_hover.png", 25, 25},
    {"assets/images/link_to_help.png", 22, 22},
    {"assets/images/link_to_help_hover.png", 22, 22},
    {"assets/images/font/jiacu.png", 25, 25},
    {"assets/images/font/jiacu_hover.png", 25, 25},
    {"assets/images/font/qingxie.png", 25, 25},
    {"assets/images/font/qingxie_hover.png", 25, 25},
    {"assets/images/font/xiahuaxian.png", 25, 25},
    {"assets/images/font/xiahuaxian_hover.png", 25, 25},
    {"assets/images/font/strikeout.png", 25, 25},
    {"assets/images/font/strikeout_hover.png", 25, 25},
    {"assets/images/resource/resource-element-press.png", 14, 14},
    {"assets/images/resource/resource-element-default.png", 14, 14},
    {"assets/images/resource/resource-Transition-press.png", 14, 14},
    {"assets/images/resource/resource-Transition-default.png", 14, 14},
    {"assets/images/resource/resource-gif-press.png", 14, 14},
    {"assets/images/resource/resource-gif-default.png", 14, 14},
    {"assets/images/resource/resource-works-press.png", 14, 14},
    {"assets/images/resource/resource-works-default.png", 14, 14},
    {"assets/images/resource/material_add.png", 16, 16},
    {"assets/images/resource/material_delete.png", 16, 16},
    {"assets/images/resource/material_all.png", 16, 16},
    {"assets/images/resource/material_video.png", 16, 16},
    {"assets/images/resource/material_image.png", 16, 16},
    {"assets/images/resource/material_audio.png", 16, 16},
    {"assets/images/resource/material_mic.png", 16, 16},
    {"assets/images/resource/material_text.png", 16, 16},
    {"assets/images/resource/material_none.png", 150, 116},
    {"assets/images/resource/thumbnail_none.png", 164, 112},
    {"assets/images/resource/thumbnail_audio.png", 164, 112},
    {"assets/images/resource/thumbnail_subtitle.png", 164, 112},
    {"assets/images/preview/replay.png", 24, 24},
    {"assets/images/preview/replay_hover.png", 24, 24},
    {"assets/images/preview/pre_frame.png", 24, 24},
    {"assets/images/preview/pre_frame_hover.png", 24, 24},
    {"assets/images/preview/play.png", 24, 24},
    {"assets/images/preview/play_hover.png", 24, 24},
    {"assets/images/preview/pause.png", 18, 18},
    {"assets/images/preview/pause_hover.png", 18, 18},
    {"assets/images/preview/next_frame.png", 24, 24},
    {"assets/images/preview/next_frame_hover.png", 24, 24},
    {"assets/images/preview/preview_maximize.png", 24, 24},
    {"assets/images/preview/preview_maximize_hover.png", 24, 24},
    {"assets/images/preview/preview_normal.png", 24, 24},
    {"assets/images/preview/preview_normal_hover.png", 24, 24},
    {"assets/images/preview/rotate.png", 16, 16},
    {"assets/images/toolbar/toolbar-revoke-default.png", 20, 20},
    {"assets/images/toolbar/toolbar-revoke-forbidden.png", 20, 20},
    {"assets/images/toolbar/toolbar-cancel-default.png", 20, 20},
    {"assets/images/toolbar/toolbar-cancel-forbidden.png", 20, 20},
    {"assets/images/toolbar/toolbar-cut-default.png", 16, 16},
    {"assets/images/toolbar/toolbar-cut-forbidden.png", 16, 16},
    {"assets/images/toolbar/toolbar-dub-default.png", 16, 16},
    {"assets/images/toolbar/toolbar-edit-default.png", 16, 16},
    {"assets/images/toolbar/toolbar-edit-forbidden.png", 16, 16},
    {"assets/images/toolbar/toolbar-captions-default.png", 16, 16},
    {"assets/images/toolbar/toolbar-clear-default.png", 16, 16},
    {"assets/images/toolbar/toolbar-export.png", 16, 16},
    {"assets/images/track/timeline_vedio.png", 18, 18},
    {"assets/images/track/timeline_image.png", 18, 18},
    {"assets/images/track/timeline_music.png", 18, 18},
    {"assets/images/track/timeline_audio.png", 18, 18},
    {"assets/images/track/timeline_subtitle.png", 18, 18},
    {"assets/images/transition/clip_banding.png", 94, 74},
    {"assets/images/transition/clip_box.png", 94, 74},
    {"assets/images/transition/clip_circle.png", 94, 74},
    {"assets/images/transition/clip_cross.png", 94, 74},
    {"assets/images/transition/clip_herase.png", 94, 74},
    {"assets/images/transition/clip_open.png", 94, 74},
    {"assets/images/transition/clip_radial.png", 94, 74},
    {"assets/images/transition/clip_winshades.png", 94, 74},
    {"assets/images/transition/over_black.png", 94, 74},
    {"assets/images/transition/over_cross.png", 94, 74},
    {"assets/images/transition/over_white.png", 94, 74},
    {"assets/images/transition/scale_boxes.png", 94, 74},
    {"assets/images/transition/scale_in.png", 94, 74},
    {"assets/images/transition/trans_move.png", 94, 74},
};

// Shader names without folder and ending. A name that ends in ".v" is used as it stands, the
// others get ".p" added when the path is built.
const char* const kPrograms[] = {"tex.v",        "slice.v",     "i420_bt709",     "rgba_crop",  "bgra_crop",
                                 "clip_banding", "clip_box",    "clip_circle",    "clip_cross", "clip_herase",
                                 "clip_open",    "clip_radial", "clip_winshades", "over_black", "over_cross",
                                 "over_white",   "scale_boxes", "scale_in",       "trans_move"};

// The paths in the tables are plain ASCII, so Latin-1 turns each byte into the same character.
QString q(const char* path) {
    return QString::fromLatin1(path);
}

// Checks size and content separately, so a picture of the right size that is blank or nearly blank
// still fails.
TEST(AssetBundle, EveryPictureIsDrawnAtTwiceItsUiSize) {
    for (const Picture& picture : kPictures) {
        // All pictures pass through the same checks, so the trace is what tells which one failed.
        SCOPED_TRACE(picture.path);
        // A missing picture ends the whole test here, before image() would throw for it; a wrong
        // size below is only recorded and the loop goes on.
        ASSERT_TRUE(AssetBundle::contains(q(picture.path)));
        const QImage image = AssetBundle::image(q(picture.path));
        // An 18 x 18 entry must decode to 36 x 36. For logo.ico, which holds several sizes, this
        // also fixes which one image() gives: the one of 100 x 100.
        EXPECT_EQ(image.size(), QSize(2 * picture.uiWidth, 2 * picture.uiHeight));
        // Something is drawn: at least a tenth of the pixels carry colour.
        const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
        // Counts the pixels with an alpha above 0, however faint; each comparison adds 0 or 1.
        qsizetype drawn = 0;
        for (int y = 0; y < argb.height(); ++y)
            for (int x = 0; x < argb.width(); ++x)
                drawn += qAlpha(argb.pixel(x, y)) > 0;
        // Multiplying by ten avoids a division that would round. Of the 1296 pixels in a 36 x 36
        // picture, 130 drawn ones pass (1300) and 129 do not (1290).
        EXPECT_GT(drawn * 10, static_cast<qsizetype>(argb.width()) * argb.height());
    }
}

// A missing shader makes read() throw, which fails the test and ends the loop, so the text checks
// only see files that exist.
TEST(AssetBundle, EveryShaderProgramIsTextWithoutVersionLine) {
    for (const char* name : kPrograms) {
        // "tex.v" becomes assets/glsl/tex.v.glsl and "rgba_crop" becomes
        // assets/glsl/rgba_crop.p.glsl.
        const QString path =
            QStringLiteral("assets/glsl/%1.glsl").arg(q(name).endsWith(".v") ? q(name) : q(name) + ".p");
        SCOPED_TRACE(path.toStdString());
        const QByteArray source = AssetBundle::read(path);
        EXPECT_TRUE(source.contains("void main()"));
        // GLSL allows only comments and white space ahead of its version line, so a second one
        // further down would not compile.
        EXPECT_FALSE(source.contains("#version")) << "the media core prepends the version line";
        EXPECT_FALSE(source.contains("#include")) << "includes are pasted in at build time";
    }
}

// Hover, press and forbidden looks are the same drawing: identical coverage, other colours.
TEST(AssetBundle, LooksOfOneButtonShareTheirDrawing) {
    // Paths below assets/images/, the plain look first and the variant second.
    const std::pair<const char*, const char*> looks[] = {
        {"font/jiacu.png", "font/jiacu_hover.png"},
        {"font/strikeout.png", "font/strikeout_hover.png"},
        {"preview/play.png", "preview/play_hover.png"},
        {"preview/pause.png", "preview/pause_hover.png"},
        {"preview/preview_normal.png", "preview/preview_normal_hover.png"},
        {"toolbar/toolbar-revoke-default.png", "toolbar/toolbar-revoke-forbidden.png"},
        {"toolbar/toolbar-edit-default.png", "toolbar/toolbar-edit-forbidden.png"},
        {"resource/resource-gif-default.png", "resource/resource-gif-press.png"},
        {"resource/resource-Transition-default.png", "resource/resource-Transition-press.png"},
        {"setting_select_dir.png", "setting_select_dir_hover.png"},
        {"link_to_help.png", "link_to_help_hover.png"},
        {"radio_default.png", "radio_hover.png"},
        {"radio_check.png", "radio_check_disabled.png"},
    };
    // The trace names the variant only; its partner is the entry before it in the same pair.
    for (const auto& [normal, other] : looks) {
        SCOPED_TRACE(other);
        // Both pictures are brought to one format with 8 bits of alpha, so the comparison does not
        // depend on how each file stores its pixels.
        const QImage a =
            AssetBundle::image("assets/images/" + q(normal)).convertToFormat(QImage::Format_ARGB32);
        const QImage b =
            AssetBundle::image("assets/images/" + q(other)).convertToFormat(QImage::Format_ARGB32);
        // Must hold before the loop, which reads the second picture at the first one's
        // coordinates.
        ASSERT_EQ(a.size(), b.size());
        // Both answers are gathered over the whole picture, which gives one result per pair and
        // not one per pixel. The first starts true and a single bad pixel clears it; the second
        // starts false and a single changed pixel sets it.
        bool sameCoverage = true;
        bool recoloured = false;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x) {
                const QRgb pa = a.pixel(x, y);
                const QRgb pb = b.pixel(x, y);
                // One step of alpha is allowed for rounding: 200 against 201 still matches, 200
                // against 202 does not.
                sameCoverage = sameCoverage && std::abs(qAlpha(pa) - qAlpha(pb)) <= 1;
                // Only pixels more than half opaque count, since the colour of a faint edge pixel
                // is imprecise. The mask drops the alpha byte, so 0xff202020 and 0xfe202020 are
                // the same colour here.
                recoloured = recoloured || (qAlpha(pa) > 128 && (pa & 0xffffff) != (pb & 0xffffff));
            }
        EXPECT_TRUE(sameCoverage);
        EXPECT_TRUE(recoloured);
    }
}

// Checks the raw header first and then decodes every image in the file, because image() alone
// shows just one of them.
TEST(AssetBundle, LogoIsAnIconFileWithSeveralSizes) {
    const QByteArray bytes = AssetBundle::read("assets/images/logo.ico");
    // An ICO file begins with a header of six bytes: three 16-bit little-endian fields, the last
    // being the number of images.
    ASSERT_GE(bytes.size(), 6);
    // The length is given because the text starts with a zero byte; without it the array would end
    // there and be empty.
    EXPECT_EQ(bytes.left(4), QByteArray("\x00\x00\x01\x00", 4)) << "ICO header: reserved 0, type 1";
    // Declared before the reader, which keeps a pointer to it, so it is destroyed after the
    // reader. QImageReader opens the device itself when it is not open yet.
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer, "ico");
    ASSERT_TRUE(reader.canRead());
    EXPECT_GE(reader.imageCount(), 4);
    // Collects the different widths; two images of one size count once.
    std::set<int> sides;
    // The reader starts at the first image, so it is read before the first jump; the jump answers
    // false after the last one.
    do {
        const QImage image = reader.read();
        // Stops at an image that cannot be decoded, because the pixel read below needs a real one.
        ASSERT_FALSE(image.isNull());
        // Because the images are square, the width alone stands for the size in the set.
        EXPECT_EQ(image.width(), image.height());
        EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << "rounded corners stay transparent";
        sides.insert(image.width());
    } while (reader.jumpToNextImage());
    // 100 is twice the 50 that the picture table gives for the logo.
    EXPECT_TRUE(sides.count(100) && sides.count(16) && sides.count(32)) << "the largest and the small sizes";
}

// Asks for one folder without a closing slash and one with it: both forms are accepted. Entries
// come back as full paths that can be passed on as they are, and folders among them end in a
// slash.
TEST(AssetBundle, ListsFolderEntriesAsPaths) {
    const QStringList gif = AssetBundle::list("assets/images/gif");
    // Lists compare entry by entry, so this fixes the order as well as the names.
    EXPECT_EQ(gif, (QStringList{"assets/images/gif/arrowhead/", "assets/images/gif/bubble/",
                                "assets/images/gif/click/", "assets/images/gif/json/",
                                "assets/images/gif/thumbsup/"}));
    const QStringList click = AssetBundle::list("assets/images/gif/click/");
    // Must hold before front(), which needs a list that is not empty.
    ASSERT_EQ(click.size(), 6);
    EXPECT_EQ(click.front(), "assets/images/gif/click/click_1.gif");
    for (const QString& path : click)
        EXPECT_TRUE(AssetBundle::contains(path)) << path.toStdString();
}

// Whatever a caller passes, only bundle files are read, and a failure names what was asked for.
TEST(AssetBundle, MissingOrMalformedPathsFailNamingThePath) {
    // Besides a file that does not exist, these are folders with and without the slash, an
    // absolute path, steps through ".." and ".", a doubled slash, Qt's ":/" resource form and a
    // path without the leading "assets/".
    const char* const bad[] = {"assets/images/no_such.png",
                               "assets/images/",
                               "assets/images",
                               "",
                               "/etc/passwd",
                               "assets/../etc/passwd",
                               "assets//images/icon.png",
                               ":/assets/images/icon.png",
                               "images/icon.png",
                               "assets/images/./icon.png"};
    for (const char* path : bad) {
        SCOPED_TRACE(path);
        // contains() answers false for such a path and does not throw, unlike read() and image().
        EXPECT_FALSE(AssetBundle::contains(q(path)));
        // Written out because the caught error is examined, which EXPECT_THROW does not offer.
        try {
            AssetBundle::read(q(path));
            // Records the failure without leaving the loop, so the remaining paths are still
            // tried.
            ADD_FAILURE() << "read succeeded";
        } catch (const AssetMissingError& e) {
            EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
            // The error carries the path just as it was passed: "assets//images/icon.png" keeps
            // its doubled slash.
            EXPECT_EQ(e.path(), q(path));
        }
        // The type is enough here, as the message was examined on the read above.
        EXPECT_THROW(AssetBundle::image(q(path)), AssetMissingError);
    }
    // Present but not a picture: still an error naming it, never an empty image.
    try {
        // This shader is also in kPrograms, where its read must succeed, so the error can only
        // come from decoding and not from a missing file.
        AssetBundle::image("assets/glsl/tex.v.glsl");
        ADD_FAILURE() << "a shader decoded as a picture";
    } catch (const AssetMissingError& e) {
        EXPECT_NE(std::string(e.what()).find("assets/glsl/tex.v.glsl"), std::string::npos);
    }
    // list() throws for a folder that does not exist, for a file and for the root, so a caller can
    // tell a wrong path from an empty result.
    EXPECT_THROW(AssetBundle::list("assets/images/nothing/"), AssetMissingError);
    EXPECT_THROW(AssetBundle::list("assets/images/icon.png"), AssetMissingError);
    EXPECT_THROW(AssetBundle::list("/"), AssetMissingError);
}

}  // namespace

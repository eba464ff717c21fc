// The property changes on real slices through the undo stack: every value change applies on do and redo and
// is back on undo, through the setters whose side effects show (constant buffers, crop size, the transition's
// program, the subtitle's new picture); which subtitle changes draw again (border and outline values only
// while those are on); the style parts a text style change leaves alone; the keep-aspect toggle; names only
// on the kinds that have one.
#include <gtest/gtest.h>

#include <QRectF>

#include "drawable/edit_image_slice.h"
#include "drawable/edit_music_slice.h"
#include "drawable/edit_text_slice.h"
#include "drawable/edit_transition_slice.h"
#include "drawable/edit_video_slice.h"
#include "model_slices_support.h"
#include "undo/graphics_property_changes.h"
#include "undo/item_keep_aspect_change.h"
#include "undo/item_property_change.h"
#include "undo/name_change.h"
#include "undo/text_property_changes.h"
#include "undo/text_style_change.h"

namespace {

using namespace slicetest;

// Puts property changes on the change stack for freshly made slices and reads the result back from
// the slice's getters, its constant record, its graphics item or the text requests it sent. The
// fixture makes the slices and sends pushes, undos and redos through onLoop. The tests hand a
// change the slice's current value as its old one, so an undo can be compared with what was read
// before the push. For subtitles a rasterizer that logs and forwards stands in front of the real
// one. The initializer below registers the test environments while statics are set up; the comma
// makes the constant true.
[[maybe_unused]] const bool g_environments = (registerEnvironments(), true);

// Draws through the GUI thread's painter and keeps every request, so a test sees what was drawn again.
class RecordingRasterizer : public TextRasterizer {
  public:
    // The painter passed in is fetched by the tests with TextRasterizer::current() as the
    // argument, so it is looked up before this object's scope begins and drawing is forwarded to
    // the earlier painter, not back to this one.
    explicit RecordingRasterizer(TextRasterizer& painter) : painter_(painter), scope_(*this) {}

    embedder::Task<std::optional<TextPicture>> drawText(TextRasterRequest request) override {
        // Copied before the next line moves the request away. This is a plain function, not a
        // coroutine, so the entry is there as soon as drawText is called, even if the picture is
        // finished later.
        requests.push_back(request);
        return painter_.drawText(std::move(request));
    }
    // Measuring is passed on without an entry, so the request count stands for drawings alone.
    std::optional<TextSize> measureText(const TextMeasureRequest& request) const override {
        return painter_.measureText(request);
    }

    // In call order and growing until a test clears it; a count is only meaningful relative to the
    // last clear.
    std::vector<TextRasterRequest> requests;

  private:
    // Not owned: the painter has to outlive this object.
    TextRasterizer& painter_;
    // Declared last, so it is built once painter_ is set and destroyed before the other members
    // go.
    TextRasterizer::Scope scope_;
};

class PropertiesTest : public SliceTest {
  protected:
    // The lambda holds the change by reference and the tests read the new value right after this
    // call, so onLoop must have run it before push returns. Adding a change also applies it; no
    // separate redo is needed.
    void push(std::unique_ptr<Change> change) {
        onLoop([&] { ChangeStack::instance().add(std::move(change)); });
    }
    void undo() {
        onLoop([] { ChangeStack::instance().undo(); });
    }
    void redo() {
        onLoop([] { ChangeStack::instance().redo(); });
    }
    // 40 x 20 pixels of 4 bytes, 3200 bytes in all. The crop test relies on the width of 40; no
    // test here looks at the pixel values.
    std::shared_ptr<EditImageSlice> image() {
        auto pixels = std::make_shared<RgbaImage>();
        pixels->width = 40;
        pixels->height = 20;
        pixels->pixels.assign(40 * 20 * 4, 0x80);
        return make<EditImageSlice>(5000, pixels, QStringLiteral("/m/still.png"), 0);
    }
    // The size of 20 is the old value the style test names, and the text "Hello" must differ from
    // the "Bye" that a later change sets.
    std::shared_ptr<EditTextSlice> text() {
        EditTextSlice::Style style;
        style.fontFamily = QStringLiteral("DejaVu Sans");
        style.fontSize = 20;
        return make<EditTextSlice>(5000, 0, QStringLiteral("caption"), style,
                                   EditTextSlice::Options{.contextText = QStringLiteral("Hello")});
    }
};

TEST_F(PropertiesTest, EveryLookValueOfAVisualSliceIsUndoneThroughItsSetter) {
    const auto slice = image();
    const struct {
        const char* name;
        // Takes the old value as an argument, because the loop reads it just before the push.
        std::function<std::unique_ptr<Change>(int before)> make;
        std::function<int()> value;
        std::size_t offset;  // of the value's float in the constant record
        // For a step of 55 units brightness adds 55 / 100 = 0.55 to its float and contrast 55 / 50
        // = 1.1, while translucent lowers its float by 55 / 255, about 0.216, hence the minus
        // sign.
        double scale;        // what the record holds per unit
    } cases[] = {
        {"translucent", [&](int b) { return std::make_unique<TranslucentChange>(slice, b, 55); },
         [&] { return slice->translucent(); }, 6, -1.0 / 255},
        {"contrast", [&](int b) { return std::make_unique<ContrastChange>(slice, b, 55); },
         [&] { return slice->contrast(); }, 7, 1.0 / 50},
        {"brightness", [&](int b) { return std::make_unique<BrightnessChange>(slice, b, 55); },
         [&] { return slice->brightness(); }, 8, 1.0 / 100},
        {"highlight", [&](int b) { return std::make_unique<HighlightChange>(slice, b, 55); },
         [&] { return slice->highlight(); }, 9, 1.0 / 50},
        {"hue", [&](int b) { return std::make_unique<HueChange>(slice, b, 55); },
         [&] { return slice->hue(); }, 10, 1.0 / 50},
        {"temperature", [&](int b) { return std::make_unique<TemperatureChange>(slice, b, 55); },
         [&] { return slice->temperature(); }, 11, 1.0 / 50},
        {"saturation", [&](int b) { return std::make_unique<SaturationChange>(slice, b, 55); },
         [&] { return slice->saturation(); }, 12, 1.0 / 50},
    };
    for (const auto& c : cases) {
        const int before = c.value();
        const float recordBefore = slice->constantData()[c.offset];
        push(c.make(before));
        EXPECT_EQ(c.value(), 55) << c.name;
        // Compares the difference, not the float itself, so the table needs no knowledge of what
        // the record holds at a value of zero. The tolerance absorbs float rounding.
        EXPECT_NEAR(slice->constantData()[c.offset] - recordBefore, (55 - before) * c.scale, 1e-5) << c.name;
        undo();
        EXPECT_EQ(c.value(), before) << c.name;
        EXPECT_FLOAT_EQ(slice->constantData()[c.offset], recordBefore) << c.name;
        // The redo leaves this value at 55 for the cases that follow; they are not disturbed,
        // since each one compares only its own float with what it read there first.
        redo();
        EXPECT_EQ(c.value(), 55) << c.name;
    }

    const QRectF whole = slice->cropRect();
    // The rectangle is given by two corners, (10, 5) and (30, 15), so it is 20 wide and 10 high:
    // float 2 becomes 10 and float 4 becomes 20. After the undo float 4 is the full image width,
    // 40.
    push(std::make_unique<CropChange>(slice, whole, QRectF(QPointF(10, 5), QPointF(30, 15))));
    EXPECT_EQ(slice->cropRect(), QRectF(QPointF(10, 5), QPointF(30, 15)));
    EXPECT_FLOAT_EQ(slice->constantData()[2], 10) << "crop origin in the record";
    EXPECT_FLOAT_EQ(slice->constantData()[4], 20) << "crop size in the record";
    undo();
    EXPECT_EQ(slice->cropRect(), whole);
    EXPECT_FLOAT_EQ(slice->constantData()[4], 40);
}

TEST_F(PropertiesTest, ItemGeometryAndTheKeepAspectToggleAreUndone) {
    const auto slice = image();
    // A reference, so every later check sees the live item, while the position, size and rotation
    // below are copies taken before the changes.
    const nimbic::GsItem& item = *slice->gsItem();
    const nimbic::Offset pos = item.pos();
    const nimbic::Size size = item.size();
    const double rotation = item.rotation();
    push(std::make_unique<PositionChange>(slice, pos, nimbic::Offset{12, -7}));
    push(std::make_unique<SizeChange>(slice, size, nimbic::Size{80, 40}));
    push(std::make_unique<RotateChange>(slice, rotation, 0.5));
    EXPECT_EQ(item.pos(), (nimbic::Offset{12, -7}));
    EXPECT_EQ(item.size(), (nimbic::Size{80, 40}));
    EXPECT_NEAR(item.rotation(), 0.5, 1e-6);
    // Takes back the rotation alone, the last of the three pushes. The next two undos take back
    // the size and then the position.
    undo();
    EXPECT_NEAR(item.rotation(), rotation, 1e-6);
    EXPECT_EQ(item.size(), (nimbic::Size{80, 40})) << "one step at a time";
    undo();
    undo();
    EXPECT_EQ(item.pos(), pos);
    EXPECT_EQ(item.size(), size);

    const bool keep = item.isKeepAspect();
    // This change gets only the current setting and applies its opposite; there is no new value to
    // pass.
    push(std::make_unique<ItemKeepAspectChange>(slice, keep));
    EXPECT_EQ(item.isKeepAspect(), !keep);
    undo();
    EXPECT_EQ(item.isKeepAspect(), keep);
    redo();
    EXPECT_EQ(item.isKeepAspect(), !keep);

    // Slices without an item change nothing and do not fail.
    const auto music = make<EditMusicSlice>(1000, QStringLiteral("/m/a.wav"), 0);
    // There is nothing to compare for these: the two pushes and their two undos pass by returning.
    push(std::make_unique<PositionChange>(music, nimbic::Offset{}, nimbic::Offset{1, 1}));
    push(std::make_unique<ItemKeepAspectChange>(music, false));
    undo();
    undo();
}

TEST_F(PropertiesTest, SubtitleValuesDrawAgainAndBorderAndOutlineOnlyWhileOn) {
    const auto slice = text();
    // Waits out the drawing started when the slice was made, so that it is not counted as the
    // answer to a change.
    ASSERT_TRUE(runUntil([&] { return !slice->updating(); }));
    RecordingRasterizer rasterizer(*TextRasterizer::current());
    // Counts the requests since the last call and clears them, after a short wait that lets late
    // ones arrive. A step not followed by a call would be added to the next step's count.
    const auto drawn = [&] {
        settle(std::chrono::milliseconds(20));
        const std::size_t count = rasterizer.requests.size();
        rasterizer.requests.clear();
        return count;
    };

    push(std::make_unique<BorderColorChange>(slice, slice->borderColor(), 0xFF00FF00));
    push(std::make_unique<BorderWidthChange>(slice, slice->borderWidth(), 6));
    push(std::make_unique<OutlineColorChange>(slice, slice->outlineColor(), 0xFF0000FF));
    push(std::make_unique<OutlineWidthChange>(slice, slice->outlineWidth(), 3));
    push(std::make_unique<OutlineAlphaChange>(slice, slice->outlineAlpha(), 90));
    EXPECT_EQ(drawn(), 0u) << "border and outline are off: their values are only stored";
    EXPECT_EQ(slice->borderColor(), 0xFF00FF00u);
    EXPECT_EQ(slice->outlineAlpha(), 90);

    push(std::make_unique<EnableBorderChange>(slice, false, true));
    // Stops the test here if the list is empty, since the checks below read its first entry. They
    // also have to come before drawn(), which clears it.
    ASSERT_EQ(rasterizer.requests.size(), 1u);
    EXPECT_TRUE(rasterizer.requests[0].border);
    EXPECT_EQ(rasterizer.requests[0].borderColor, 0xFF00FF00u)
        << "switching it on draws with the stored colour";
    EXPECT_EQ(rasterizer.requests[0].borderWidth, 6);
    // Called only to clear the list, so that the next count covers the colour change alone.
    drawn();
    push(std::make_unique<BorderColorChange>(slice, slice->borderColor(), 0xFFFF0000));
    EXPECT_EQ(drawn(), 1u);
    undo();
    EXPECT_EQ(slice->borderColor(), 0xFF00FF00u);
    EXPECT_EQ(drawn(), 1u) << "undo draws as well";

    const struct {
        const char* name;
        // The old value is read when the closure is called, not when the table is built, so it is
        // the slice's value at that moment.
        std::function<std::unique_ptr<Change>()> make;
        std::function<bool()> applied;
    } always[] = {
        {"text", [&] { return std::make_unique<TextContentChange>(slice, slice->contextText(), "Bye"); },
         [&] { return slice->contextText() == QStringLiteral("Bye"); }},
        {"text alpha", [&] { return std::make_unique<TextAlphaChange>(slice, slice->textAlpha(), 17); },
         [&] { return slice->textAlpha() == 17; }},
        {"background alpha",
         [&] { return std::make_unique<BackgroundAlphaChange>(slice, slice->defaultBackgroundAlpha(), 33); },
         [&] { return slice->defaultBackgroundAlpha() == 33; }},
        {"outline on", [&] { return std::make_unique<EnableOutlineChange>(slice, false, true); },
         [&] { return slice->enableOutline(); }},
    };
    // Do, undo and redo must cost one drawing each. For the undo check to mean something, the new
    // value has to differ from the slice's own.
    for (const auto& c : always) {
        push(c.make());
        EXPECT_TRUE(c.applied()) << c.name;
        EXPECT_EQ(drawn(), 1u) << c.name;
        undo();
        EXPECT_FALSE(c.applied()) << c.name;
        EXPECT_EQ(drawn(), 1u) << c.name;
        // Leaves each change applied. The outline width check after the loop depends on this,
        // because it expects the outline to be on.
        redo();
        EXPECT_EQ(drawn(), 1u) << c.name;
    }
    push(std::make_unique<OutlineWidthChange>(slice, slice->outlineWidth(), 5));
    EXPECT_EQ(drawn(), 1u) << "the outline is on now";
}

TEST_F(PropertiesTest, ATextStyleChangesOnlyTheSetPartsAndDrawsOnce) {
    const auto slice = text();
    ASSERT_TRUE(runUntil([&] { return !slice->updating(); }));
    RecordingRasterizer rasterizer(*TextRasterizer::current());
    // The order matters: the test below replaces entry 6, the font size, by its index.
    const auto state = [&] {
        return std::make_tuple(slice->underline(), slice->strikeOut(), slice->italic(), slice->bold(),
                               slice->defaultBackgroundColor(), slice->color(), slice->fontSize(),
                               slice->fontFamily());
    };
    const auto start = state();

    // Both styles set only the size; the parts left unset must keep the slice's values, which the
    // comparison of the whole tuple shows.
    push(std::make_unique<TextStyleChange>(slice, TextStyle{.fontSize = 20}, TextStyle{.fontSize = 31}));
    auto expected = start;
    std::get<6>(expected) = 31;
    EXPECT_EQ(state(), expected) << "only the size";
    EXPECT_EQ(rasterizer.requests.size(), 1u);

    using D = TextStyle::Decoration;
    const struct {
        D decoration;
        bool underline, strikeOut;
    } decorations[] = {{D::underlineLineThrough, true, true},
                       {D::underline, true, false},
                       {D::lineThrough, false, true},
                       {D::overline, false, false},
                       {D::none, false, false}};
    // Nothing is undone between the cases, so each starts from the flags the last one left. Going
    // from underline to lineThrough must therefore clear one flag as well as set the other, and
    // overline must clear both.
    for (const auto& c : decorations) {
        push(std::make_unique<TextStyleChange>(slice, TextStyle{.decoration = D::none},
                                               TextStyle{.decoration = c.decoration}));
        EXPECT_EQ(slice->underline(), c.underline);
        EXPECT_EQ(slice->strikeOut(), c.strikeOut);
    }

    // Has to describe the slice as it is now, or the undo below would not return to beforeAll. The
    // last decoration case was none, which fits the first part.
    const TextStyle before{.decoration = D::none,
                           .fontStyle = TextStyle::FontStyle::normal,
                           .fontWeight = 400,
                           .backgroundColor = slice->defaultBackgroundColor(),
                           .color = slice->color(),
                           .fontSize = slice->fontSize(),
                           .fontFamily = slice->fontFamily()};
    const TextStyle after{.decoration = D::underline,
                          .fontStyle = TextStyle::FontStyle::italic,
                          .fontWeight = 700,
                          .backgroundColor = 0xFF102030,
                          .color = 0xFFABCDEF,
                          .fontSize = 44,
                          .fontFamily = QStringLiteral("DejaVu Serif")};
    const auto beforeAll = state();
    // Drops the requests of the size and decoration changes, so the count below belongs to this
    // one push.
    rasterizer.requests.clear();
    push(std::make_unique<TextStyleChange>(slice, before, after));
    EXPECT_EQ(state(), std::make_tuple(true, false, true, true, 0xFF102030u, 0xFFABCDEFu, 44.0,
                                       QStringLiteral("DejaVu Serif")));
    EXPECT_EQ(rasterizer.requests.size(), 1u) << "one picture for all parts";
    undo();
    EXPECT_EQ(state(), beforeAll);
    // The undo above left the slice not bold, so taking 600 for bold would switch it on here.
    push(
        std::make_unique<TextStyleChange>(slice, TextStyle{.fontWeight = 700}, TextStyle{.fontWeight = 600}));
    EXPECT_FALSE(slice->bold()) << "only 700 is bold";
    // Gives drawings still under way time to end before the local rasterizer goes out of scope.
    settle();
}

TEST_F(PropertiesTest, NamesChangeOnTheKindsThatHaveOneAndTheProgramOnTransitions) {
    const auto video = make<EditVideoSlice>(1000, std::nullopt, QStringLiteral("/m/v.mp4"), 0);
    const auto still = image();
    const auto music = make<EditMusicSlice>(1000, QStringLiteral("/m/a.wav"), 0);
    const auto subtitle = text();
    const struct {
        const char* kind;
        std::shared_ptr<EditSlice> slice;
        std::function<QString()> name;
    } cases[] = {{"video", video, [&] { return video->name(); }},
                 {"image", still, [&] { return still->name(); }},
                 {"music", music, [&] { return music->name(); }},
                 {"text", subtitle, [&] { return subtitle->name(); }}};
    for (const auto& c : cases) {
        const QString before = c.name();
        push(std::make_unique<NameChange>(c.slice, before, QStringLiteral("renamed")));
        // The subtitle is the exception: the change is pushed for it too, but its name must stay
        // as it was, both now and after the undo.
        EXPECT_EQ(c.name(), c.slice == subtitle ? before : QStringLiteral("renamed")) << c.kind;
        undo();
        EXPECT_EQ(c.name(), before) << c.kind;
    }
    EXPECT_FALSE(NameChange::applies(*subtitle));

    // Made with a slice on one side only; the other is null.
    const auto transition = make<EditTransitionSlice>(
        1000, 0, QStringLiteral("clip_banding"), nimbic::Size{kSceneWidth, kSceneHeight}, still, nullptr);
    expectForeignReleases(2);  // the item takes the filters' two output textures
    push(std::make_unique<TransitionTypeChange>(transition, transition->shader(),
                                                QStringLiteral("clip_fade")));
    EXPECT_EQ(transition->shader(), QStringLiteral("clip_fade"));
    undo();
    EXPECT_EQ(transition->shader(), QStringLiteral("clip_banding"));
    settle();
}

}  // namespace

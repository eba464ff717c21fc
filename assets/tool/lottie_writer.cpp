/*
 * Builds ten small vector animations as Lottie JSON and writes them to the asset list. The helpers
 * at the top make properties, shapes and groups; each drawing function fills a Composition with
 * layers from top to bottom and hands it to json, which adds the layer and document fields and
 * lets write turn the tree into text. Everything is computed from constants, with no input files.
 * Coordinates have y growing downwards, and times are frame numbers at 30 per second.
 */
#include "lottie_writer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>
#include <initializer_list>

#include "asset_list.h"

namespace {

using Values = std::initializer_list<double>;

QJsonArray arr(Values values) {
    QJsonArray a;
    for (double v : values)
        a.append(v);
    return a;
}

// A property that does not change: "a" is 0 and "k" holds the value itself, where animated puts a
// list of keyframes.
QJsonObject fixed(const QJsonValue& value) {
    return {{"a", 0}, {"k", value}};
}

// With braces the value becomes an array: fixed({0, 8}) gives [0, 8], while fixed(45) gives the
// plain number 45.
QJsonObject fixed(Values values) {
    return fixed(arr(values));
}

// One keyframe: the frame number and the value there. The value is an array even for a single
// number such as an opacity.
struct Key {
    double t;
    QJsonArray v;
};

// Keyframes eased in and out; each carries its start and end value, the last only its time and value.
QJsonObject animated(std::initializer_list<Key> keys) {
    const QList<Key> list(keys);
    QJsonArray frames;
    for (qsizetype i = 0; i < list.size(); ++i) {
        QJsonObject key{{"t", list[i].t}, {"s", list[i].v}};
        // The last key has no next value to move to. Keys at 0, 12 and 40 therefore carry "e" and
        // easing at 0 and 12 only.
        if (i + 1 < list.size()) {
            key["e"] = list[i + 1].v;
            // Together "o" and "i" make the timing curve through (0.55, 0) and (0.45, 1): flat at
            // both ends, and half the change done at half the time.
            key["i"] = QJsonObject{{"x", arr({0.45})}, {"y", arr({1})}};
            key["o"] = QJsonObject{{"x", arr({0.55})}, {"y", arr({0})}};
        }
        frames.append(key);
    }
    return {{"a", 1}, {"k", frames}};
}

// Lottie colours run from 0 to 1, so 0x33 becomes 51 / 255 = 0.2. Alpha stays 1 here; see-through
// looks come from the opacity properties.
QJsonArray rgba(int r, int g, int b) {
    return arr({r / 255.0, g / 255.0, b / 255.0, 1.0});
}

// The defaults change nothing. Scale and opacity are percentages, rotation is in degrees, and the
// anchor at 0, 0 makes a group turn and grow about its own origin.
QJsonObject transform(const QJsonObject& p = fixed({0, 0}), const QJsonObject& s = fixed({100, 100}),
                      const QJsonObject& r = fixed(0), const QJsonObject& o = fixed(100)) {
    return {{"ty", "tr"}, {"p", p}, {"a", fixed({0, 0})}, {"s", s}, {"r", r}, {"o", o}};
}

// Takes finished properties rather than numbers, so a caller can animate the size, as the rings
// do. The size is the full width and height, not the radii.
QJsonObject ellipse(const QJsonObject& centre, const QJsonObject& size) {
    return {{"ty", "el"}, {"p", centre}, {"s", size}, {"d", 1}};
}

QJsonObject rect(Values centre, Values size, double radius) {
    return {{"ty", "rc"}, {"p", fixed(centre)}, {"s", fixed(size)}, {"r", fixed(radius)}, {"d", 1}};
}

// Here "sy" 1 selects a star, not a polygon, so the outline alternates between the two radii: 5
// points give 10 corners.
QJsonObject starShape(double points, double outer, double inner) {
    return {{"ty", "sr"},
            {"sy", 1},
            {"d", 1},
            {"pt", fixed(points)},
            {"p", fixed({0, 0})},
            {"r", fixed(0)},
            {"or", fixed(outer)},
            {"os", fixed(0)},
            {"ir", fixed(inner)},
            {"is", fixed(0)}};
}

// A path through points; curves gives each point's out tangent (the in tangent mirrors it).
QJsonObject path(std::initializer_list<Values> points, bool closed,
                 std::initializer_list<Values> curves = {}) {
    QJsonArray v, in, out;
    const QList<Values> tangents(curves);
    qsizetype i = 0;
    for (Values point : points) {
        v.append(arr(point));
        // Tangents are offsets from their own point. An out tangent of (8, -10) gets the in
        // tangent (-8, 10), which keeps the curve smooth there; points beyond the end of curves
        // get zero tangents and so straight corners.
        if (i < tangents.size()) {
            const QJsonArray t = arr(tangents[i]);
            out.append(t);
            in.append(QJsonArray{-t[0].toDouble(), -t[1].toDouble()});
        } else {
            out.append(arr({0, 0}));
            in.append(arr({0, 0}));
        }
        ++i;
    }
    return {{"ty", "sh"}, {"ks", fixed(QJsonObject{{"c", closed}, {"v", v}, {"i", in}, {"o", out}})}};
}

QJsonObject fill(const QJsonArray& colour) {
    return {{"ty", "fl"}, {"c", fixed(colour)}, {"o", fixed(100)}, {"r", 1}};
}

// Cap and join 2 are the round ones, which gives open lines such as mouths rounded ends.
QJsonObject stroke(const QJsonArray& colour, double width) {
    return {{"ty", "st"}, {"c", fixed(colour)}, {"o", fixed(100)}, {"w", fixed(width)}, {"lc", 2}, {"lj", 2}};
}

// A group: its shapes, then their styles, then its own transform.
QJsonObject group(QJsonArray items, const QJsonObject& tr = transform()) {
    // items is the function's own copy, so the caller's array does not gain the transform.
    items.append(tr);
    return {{"ty", "gr"}, {"it", items}};
}

// The position has no default and must be given with the name and shapes; the other properties
// start neutral. Layer positions and scales have three numbers, group ones two.
struct Layer {
    QString name;
    QJsonArray shapes;
    QJsonObject position;
    QJsonObject scale = fixed({100, 100, 100});
    QJsonObject rotation = fixed(0);
    QJsonObject opacity = fixed(100);
};

// The length counts frames at the fixed rate of 30 that json writes, so 60 frames last two
// seconds.
struct Composition {
    int width;
    int height;
    int frames;
    QList<Layer> layers;  // topmost first
};

// Compact JSON with "ty" first in every object: rlottie decides what an object is from its "ty" and skips
// the keys it met before it. Numbers are written with six significant digits.
void write(QByteArray& out, const QJsonValue& value) {
    switch (value.type()) {
        case QJsonValue::Object: {
            const QJsonObject object = value.toObject();
            // QJsonObject keeps its keys sorted, so the order in the initialisers of this code is
            // lost and "ty" would land behind "it", "p" or "shapes". The sorting also makes the
            // output the same on every run.
            QStringList keys = object.keys();
            if (keys.removeOne(QStringLiteral("ty"))) keys.prepend(QStringLiteral("ty"));
            out += '{';
            for (qsizetype i = 0; i < keys.size(); ++i) {
                if (i) out += ',';
                // Keys go out unescaped, which works because they are all plain literals here.
                out += '"' + keys[i].toUtf8() + "\":";
                write(out, object[keys[i]]);
            }
            out += '}';
            break;
        }
        case QJsonValue::Array: {
            const QJsonArray array = value.toArray();
            out += '[';
            for (qsizetype i = 0; i < array.size(); ++i) {
                if (i) out += ',';
                write(out, array[i]);
            }
            out += ']';
            break;
        }
        case QJsonValue::Double:
            // For example 0x6b / 255 is written as 0.419608.
            out += QByteArray::number(value.toDouble(), 'g', 6);
            break;
        case QJsonValue::Bool:
            out += value.toBool() ? "true" : "false";
            break;
        // Wrapped in an array because QJsonDocument takes only arrays and objects: ["heart"] loses
        // its first and last character and leaves "heart" with its quotes.
        default:
            // Strings (names): Qt escapes them.
            out += QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
            break;
    }
}

QByteArray json(const QString& name, const Composition& c) {
    QJsonArray layers;
    int index = 1;
    // The order of c.layers is kept, since a Lottie player draws the first layer on top. Every
    // layer has type 4, a shape layer, and spans the whole composition from 0 to c.frames; layers
    // appear and vanish through opacity or scale.
    for (const Layer& layer : c.layers) {
        const QJsonObject ks{{"o", layer.opacity},
                             {"r", layer.rotation},
                             {"p", layer.position},
                             {"a", fixed({0, 0, 0})},
                             {"s", layer.scale}};
        layers.append(QJsonObject{{"ddd", 0},
                                  {"ind", index++},
                                  {"ty", 4},
                                  {"nm", layer.name},
                                  {"sr", 1},
                                  {"ks", ks},
                                  {"ao", 0},
                                  {"shapes", layer.shapes},
                                  {"ip", 0},
                                  {"op", c.frames},
                                  {"st", 0},
                                  {"bm", 0}});
    }
    const QJsonObject root{{"v", "5.5.2"},           {"fr", 30},        {"ip", 0},    {"op", c.frames},
                           {"w", c.width},           {"h", c.height},   {"nm", name}, {"ddd", 0},
                           {"assets", QJsonArray()}, {"layers", layers}};
    QByteArray out;
    write(out, root);
    return out;
}

// A fixed layer position; the third number is the depth, 0 in these flat drawings.
QJsonObject at(double x, double y) {
    return fixed({x, y, 0});
}

// Built during static initialisation, so no static object in another source file may call
// LottieWriter::files from its constructor.
const QJsonArray kInk = rgba(0x33, 0x22, 0x11);
const QJsonArray kYellow = rgba(0xff, 0xcc, 0x33);

// A round face of the given diameter; features are drawn by the caller above it.
QJsonObject face(double diameter) {
    return group({ellipse(fixed({0, 0}), fixed({diameter, diameter})), fill(kYellow), stroke(kInk, 5)});
}

QJsonObject smile(double width, double depth) {
    // smile(56, 22) runs from (-28, 0) to (28, 0) with control points at (-16.8, 22) and (16.8,
    // 22), so the middle hangs 16.5 below the ends.
    return group({path({{-width / 2, 0}, {width / 2, 0}}, false, {{width / 5, depth}, {width / 5, -depth}}),
                  stroke(kInk, 6)});
}

// The star's scale and the opacity of sparks and ring are 0 on the first and last keys, so the
// loop joins on an empty picture.
QByteArray explodingStar() {
    Composition c{200, 200, 60, {}};
    // Eight sparks on a circle; the layer grows from the centre, so they fly outwards.
    QJsonArray sparks;
    for (int i = 0; i < 8; ++i) {
        // Steps of 45 degrees: spark 1 sits at 80 * cos 45 = 56.5685 on both axes.
        const double a = i * 3.14159265 / 4;
        sparks.append(group({ellipse(fixed({std::cos(a) * 80, std::sin(a) * 80}), fixed({14, 14})),
                             fill(i % 2 ? rgba(0xff, 0x6b, 0x2d) : rgba(0xff, 0xd2, 0x3f))}));
    }
    Layer burst{QStringLiteral("sparks"), sparks, at(100, 100)};
    // Scaling moves the sparks as well as growing them: at 10 percent they are 8 units from the
    // centre, at 100 percent 80.
    burst.scale = animated({{0, arr({0, 0, 100})}, {12, arr({10, 10, 100})}, {40, arr({100, 100, 100})}});
    burst.opacity = animated({{0, arr({0})}, {12, arr({100})}, {34, arr({100})}, {44, arr({0})}});
    c.layers.append(burst);
    Layer ring{QStringLiteral("ring"),
               {group({ellipse(fixed({0, 0}), animated({{10, arr({20, 20})}, {40, arr({190, 190})}})),
                       stroke(rgba(0xff, 0x9f, 0x1c), 6)})},
               at(100, 100)};
    ring.opacity = animated({{0, arr({0})}, {10, arr({100})}, {40, arr({0})}});
    c.layers.append(ring);
    Layer star{QStringLiteral("star"),
               {group({starShape(5, 60, 26), fill(rgba(0xff, 0xd2, 0x3f)), stroke(kInk, 5)})},
               at(100, 104)};
    // Overshoots to 125 percent before settling, which gives the star its pop.
    star.scale = animated({{0, arr({0, 0, 100})},
                           {12, arr({125, 125, 100})},
                           {20, arr({100, 100, 100})},
                           {50, arr({100, 100, 100})},
                           {60, arr({0, 0, 100})}});
    star.rotation = animated({{0, arr({-90})}, {20, arr({0})}, {60, arr({20})}});
    c.layers.append(star);
    return json(QStringLiteral("exploding star"), c);
}

QByteArray partyFace() {
    Composition c{200, 200, 60, {}};
    const double xs[] = {40, 160, 70, 140};
    const int colours[][3] = {{0xf2, 0x4b, 0x4b}, {0x3d, 0x8b, 0xff}, {0x3c, 0xc4, 0x6a}, {0x9b, 0x59, 0xd0}};
    // Each piece starts 20 higher than the one before it: i = 2 falls from y = -50 to 170 while
    // drifting 10 to the right. All fall 220 units, so they keep their spacing.
    for (int i = 0; i < 4; ++i) {
        const double x = xs[i];
        Layer confetti{
            QStringLiteral("confetti"),
            {group({rect({0, 0}, {10, 16}, 2), fill(rgba(colours[i][0], colours[i][1], colours[i][2]))})},
            animated({{0, arr({x, -10.0 - 20 * i, 0})}, {60, arr({x + 10, 210.0 - 20 * i, 0})}})};
        // Odd pieces turn one way and even ones the other, by a whole turn, so the angle at frame
        // 60 matches frame 0.
        confetti.rotation = animated({{0, arr({0})}, {60, arr({i % 2 ? 360.0 : -360.0})}});
        c.layers.append(confetti);
    }
    Layer hat{
        QStringLiteral("hat"),
        {group({path({{-26, 20}, {0, -40}, {26, 20}}, true), fill(rgba(0x9b, 0x59, 0xd0)), stroke(kInk, 5)}),
         group({ellipse(fixed({0, -42}), fixed({16, 16})), fill(rgba(0xff, 0xd2, 0x3f)), stroke(kInk, 4)})},
        at(128, 52)};
    hat.rotation = animated({{0, arr({20})}, {30, arr({34})}, {60, arr({20})}});
    c.layers.append(hat);
    // Placed at the same point as the head, so all coordinates are relative to the middle of the
    // face. The eye tangents point up at both ends, which bends the lines into closed, laughing
    // eyes.
    Layer features{
        QStringLiteral("features"),
        {group({path({{-34, -12}, {-14, -12}}, false, {{8, -10}, {8, 10}}), stroke(kInk, 6)}),
         group({path({{14, -12}, {34, -12}}, false, {{8, -10}, {8, 10}}), stroke(kInk, 6)}), smile(56, 22)},
        at(100, 120)};
    c.layers.append(features);
    Layer head{QStringLiteral("face"), {face(130)}, at(100, 120)};
    c.layers.append(head);
    return json(QStringLiteral("party face"), c);
}

QByteArray mountain() {
    Composition c{240, 180, 90, {}};
    // The points span -120 to 120 and reach down to 70, so from (120, 110) the range fills the
    // full width of 240 and ends on the bottom edge at 180.
    c.layers.append(
        {QStringLiteral("peaks"),
         {group({path({{-120, 70}, {-40, -40}, {20, 30}, {60, -10}, {120, 70}}, true),
                 fill(rgba(0x5b, 0x6c, 0x8f)), stroke(kInk, 4)}),
          group({path({{-58, -15}, {-40, -40}, {-22, -15}, {-32, -8}, {-40, -16}, {-48, -8}}, true),
                 fill(rgba(0xff, 0xff, 0xff))})},
         at(120, 110)});
    // Listed after the peaks, so it moves behind them, and back at its starting height on frame 90
    // for a seamless loop.
    c.layers.append({QStringLiteral("sun"),
                     {group({ellipse(fixed({0, 0}), fixed({44, 44})), fill(rgba(0xff, 0xc8, 0x3d))})},
                     animated({{0, arr({170, 80, 0})}, {45, arr({170, 40, 0})}, {90, arr({170, 80, 0})}})});
    c.layers.append({QStringLiteral("sky"),
                     {group({rect({0, 0}, {240, 180}, 0), fill(rgba(0xbf, 0xe4, 0xff))})},
                     at(120, 90)});
    return json(QStringLiteral("mountain"), c);
}

QByteArray emojiShock() {
    Composition c{200, 200, 60, {}};
    QJsonArray eyes;
    for (double x : {-24.0, 24.0}) {
        // Earlier shapes lie on top: the pupil before the white of the eye.
        eyes.append(group({ellipse(fixed({x, -14}), fixed({12, 12})), fill(kInk)}));
        eyes.append(group(
            {ellipse(fixed({x, -16}), fixed({30, 36})), fill(rgba(0xff, 0xff, 0xff)), stroke(kInk, 4)}));
    }
    // The mouth opens from 18 x 20 to 30 x 40 by frame 30 and closes again by the end.
    eyes.append(group(
        {ellipse(fixed({0, 32}), animated({{0, arr({18, 20})}, {30, arr({30, 40})}, {60, arr({18, 20})}})),
         fill(kInk)}));
    Layer features{QStringLiteral("features"), eyes, at(100, 100)};
    Layer head{QStringLiteral("face"), {face(140)}, at(100, 100)};
    // Both layers get the same shake, or the eyes and mouth would slide over the face. It has to
    // happen before the appends below, because the list stores copies.
    for (Layer* layer : {&features, &head})
        layer->position = animated({{0, arr({100, 100, 0})},
                                    {5, arr({94, 100, 0})},
                                    {10, arr({106, 100, 0})},
                                    {15, arr({100, 100, 0})},
                                    {60, arr({100, 100, 0})}});
    c.layers.append(features);
    c.layers.append(head);
    return json(QStringLiteral("shocked face"), c);
}

QByteArray emojiWink() {
    Composition c{200, 200, 60, {}};
    // The left eye holds still until frame 20, since its first two keys are equal, then flattens
    // from 22 to 3 high by frame 28 and is open again at 40.
    Layer features{QStringLiteral("features"),
                   {group({ellipse(fixed({-24, -14}), animated({{0, arr({14, 22})},
                                                                {20, arr({14, 22})},
                                                                {28, arr({18, 3})},
                                                                {40, arr({14, 22})}})),
                           fill(kInk)}),
                    group({ellipse(fixed({24, -14}), fixed({14, 22})), fill(kInk)}), smile(60, 26)},
                   at(100, 100)};
    Layer head{QStringLiteral("face"), {face(140)}, at(100, 100)};
    // Both layers share one position and one rotation, so the features tilt with the head as one
    // piece.
    for (Layer* layer : {&features, &head})
        layer->rotation = animated({{0, arr({0})}, {24, arr({-10})}, {44, arr({0})}});
    c.layers.append(features);
    c.layers.append(head);
    return json(QStringLiteral("winking face"), c);
}

// Two circles and a square turned by 45 degrees. The square's half diagonal is about 39.6, so from
// y = 8 its lower corner, before rounding, lands near 48 as the tip. There is no stroke, because
// the outlines of the overlapping parts would show inside the heart.
QJsonObject heartGroup(const QJsonArray& colour) {
    QJsonObject tip = group({rect({0, 0}, {56, 56}, 4), fill(colour)},
                            transform(fixed({0, 8}), fixed({100, 100}), fixed(45)));
    return group({group({ellipse(fixed({-20, -14}), fixed({52, 52})), fill(colour)}),
                  group({ellipse(fixed({20, -14}), fixed({52, 52})), fill(colour)}), tip});
}

QByteArray heart() {
    Composition c{200, 200, 40, {}};
    Layer shine{QStringLiteral("shine"),
                {group({ellipse(fixed({-24, -22}), fixed({16, 10})), fill(rgba(0xff, 0xd6, 0xe0))})},
                at(100, 104)};
    Layer body{QStringLiteral("heart"), {heartGroup(rgba(0xe8, 0x2c, 0x4f))}, at(100, 104)};
    // Two beats per loop, a strong one at frame 8 and a weaker one at 24. The shine and the body
    // use the same keys and the same position, which keeps the highlight in place on the heart.
    const QJsonObject beat = animated({{0, arr({100, 100, 100})},
                                       {8, arr({122, 122, 100})},
                                       {16, arr({100, 100, 100})},
                                       {24, arr({114, 114, 100})},
                                       {40, arr({100, 100, 100})}});
    shine.scale = beat;
    body.scale = beat;
    c.layers.append(shine);
    c.layers.append(body);
    return json(QStringLiteral("heart"), c);
}

QByteArray imprint() {
    Composition c{200, 200, 60, {}};
    const QJsonArray ink = rgba(0xd6, 0x2f, 0x3a);
    Layer stamp{QStringLiteral("stamp"),
                {group({ellipse(fixed({0, 0}), fixed({150, 150})), stroke(ink, 10)}),
                 group({ellipse(fixed({0, 0}), fixed({122, 122})), stroke(ink, 4)}),
                 group({starShape(5, 44, 18), fill(ink)})},
                at(100, 100)};
    // Comes down from 170 percent, squeezes to 96 on impact and springs back to 100.
    stamp.scale = animated({{0, arr({170, 170, 100})},
                            {10, arr({96, 96, 100})},
                            {14, arr({100, 100, 100})},
                            {60, arr({100, 100, 100})}});
    // Invisible at both ends of the loop, so the scale and rotation need not return to their first
    // values.
    stamp.opacity = animated({{0, arr({0})}, {8, arr({100})}, {50, arr({100})}, {60, arr({0})}});
    stamp.rotation = animated({{0, arr({-16})}, {14, arr({-12})}, {60, arr({-6})}});
    c.layers.append(stamp);
    return json(QStringLiteral("imprint"), c);
}

QByteArray like() {
    Composition c{200, 200, 60, {}};
    const QJsonArray white = rgba(0xff, 0xff, 0xff);
    // The bar is drawn around the origin and so turns about its own middle; the transform then
    // moves it to (-2, -24) above the palm.
    QJsonObject thumbUp = group({rect({0, 0}, {18, 40}, 9), fill(white)},
                                transform(fixed({-2, -24}), fixed({100, 100}), fixed(14)));
    Layer hand{QStringLiteral("thumb"),
               {group({rect({8, 12}, {40, 38}, 10), fill(white)}), thumbUp,
                group({rect({-26, 14}, {14, 42}, 3), fill(white)})},
               at(100, 102)};
    Layer badge{QStringLiteral("badge"),
                {group({ellipse(fixed({0, 0}), fixed({140, 140})), fill(rgba(0x2f, 0x8c, 0xff))})},
                at(100, 100)};
    const QJsonObject pop = animated({{0, arr({0, 0, 100})},
                                      {12, arr({115, 115, 100})},
                                      {20, arr({100, 100, 100})},
                                      {50, arr({100, 100, 100})},
                                      {60, arr({0, 0, 100})}});
    hand.scale = pop;
    badge.scale = pop;
    // The first key is at 12, so the hand keeps its tilt of -20 while it grows and straightens
    // only afterwards.
    hand.rotation = animated({{12, arr({-20})}, {26, arr({0})}});
    // Starts at the badge's own diameter of 140 and lies below it, so it seems to spread out from
    // the badge's edge while fading.
    Layer ring{QStringLiteral("ring"),
               {group({ellipse(fixed({0, 0}), animated({{12, arr({140, 140})}, {32, arr({190, 190})}})),
                       stroke(rgba(0x2f, 0x8c, 0xff), 5)})},
               at(100, 100)};
    ring.opacity = animated({{0, arr({0})}, {12, arr({100})}, {32, arr({0})}});
    c.layers.append(hand);
    c.layers.append(badge);
    c.layers.append(ring);
    return json(QStringLiteral("like"), c);
}

QByteArray landscape() {
    Composition c{320, 180, 120, {}};
    const QJsonArray cloudWhite = rgba(0xff, 0xff, 0xff);
    QJsonArray plane{
        group({path({{-34, 0}, {30, -6}, {40, 0}, {30, 6}}, true), fill(rgba(0xf2, 0x4b, 0x4b)),
               stroke(kInk, 3)}),
        group({path({{-4, -2}, {10, -26}, {18, -2}}, true), fill(rgba(0xe0, 0x3a, 0x3a)), stroke(kInk, 3)}),
        group(
            {path({{-34, 0}, {-40, -16}, {-26, -2}}, true), fill(rgba(0xe0, 0x3a, 0x3a)), stroke(kInk, 3)})};
    // The plane only bobs by 12 units around the middle; the clouds and hills moving left make it
    // seem to fly right.
    Layer flyer{QStringLiteral("plane"), plane,
                animated({{0, arr({160, 70, 0})}, {60, arr({160, 58, 0})}, {120, arr({160, 70, 0})}})};
    flyer.rotation = animated({{0, arr({-4})}, {60, arr({4})}, {120, arr({-4})}});
    c.layers.append(flyer);
    // Clouds and hills are drawn twice, one width apart, and move by exactly one width per loop.
    QJsonArray clouds;
    // The cloud at x = 60 has its copy at 380. After 120 frames the layer has moved by -320, the
    // copy stands at 60, and the jump back to the start cannot be seen.
    for (double x : {0.0, 320.0})
        for (const auto& [cx, cy] : {std::pair{60.0, 40.0}, std::pair{230.0, 30.0}})
            clouds.append(group({ellipse(fixed({x + cx, cy}), fixed({60, 26})),
                                 ellipse(fixed({x + cx + 20, cy - 10}), fixed({36, 28})), fill(cloudWhite)}));
    c.layers.append(
        {QStringLiteral("clouds"), clouds, animated({{0, arr({0, 0, 0})}, {120, arr({-320, 0, 0})}})});
    QJsonArray hills;
    // A strip is 130 high in y at both ends, so the second copy joins the first without a step.
    for (double x : {0.0, 320.0})
        hills.append(group({path({{x, 180}, {x, 130}, {x + 160, 120}, {x + 320, 130}, {x + 320, 180}}, true,
                                 {{0, 0}, {60, -30}, {60, 30}, {0, 0}, {0, 0}}),
                            fill(rgba(0x5c, 0xb8, 0x5c))}));
    c.layers.append(
        {QStringLiteral("hills"), hills, animated({{0, arr({0, 0, 0})}, {120, arr({-320, 0, 0})}})});
    // Drawn in picture coordinates with the layer at 0, 0, as the clouds and hills are, so the
    // centre (160, 90) is in the shape.
    c.layers.append({QStringLiteral("sky"),
                     {group({rect({160, 90}, {320, 180}, 0), fill(rgba(0x9f, 0xd8, 0xff))})},
                     at(0, 0)});
    // The moving layers run linearly so the loop has no pause.
    for (Layer& layer : c.layers) {
        // The layers are found by name: renaming one above without changing it here would leave it
        // eased, and it would slow down at every loop.
        if (layer.name != QLatin1String("clouds") && layer.name != QLatin1String("hills")) continue;
        QJsonObject position = layer.position;
        QJsonArray keys = position["k"].toArray();
        QJsonObject first = keys[0].toObject();
        // Control points at (0, 0) and (1, 1) make the timing a straight line, so frame 30 of 120
        // is at -80 of -320. Only the first of the two keys carries easing.
        first["i"] = QJsonObject{{"x", arr({1})}, {"y", arr({1})}};
        first["o"] = QJsonObject{{"x", arr({0})}, {"y", arr({0})}};
        // Qt's JSON getters return copies, so the changed key has to be put back level by level,
        // up to the layer.
        keys[0] = first;
        position["k"] = keys;
        layer.position = position;
    }
    return json(QStringLiteral("landscape with plane and clouds"), c);
}

QByteArray startsTransparent() {
    Composition c{200, 200, 60, {}};
    const QJsonArray violet = rgba(0x9b, 0x59, 0xd0);
    Layer ring{QStringLiteral("ring"),
               {group({ellipse(fixed({0, 0}),
                               animated({{0, arr({60, 60})}, {30, arr({170, 170})}, {60, arr({60, 60})}})),
                       stroke(violet, 8)})},
               at(100, 100)};
    Layer dot{QStringLiteral("dot"), {group({starShape(4, 50, 16), fill(violet)})}, at(100, 100)};
    // A star with four points looks the same after a quarter turn, so 90 degrees closes the loop.
    dot.rotation = animated({{0, arr({0})}, {60, arr({90})}});
    // Nothing shows on the first frame: everything fades in from full transparency.
    for (Layer* layer : {&ring, &dot})
        layer->opacity = animated({{0, arr({0})}, {20, arr({100})}, {45, arr({100})}, {60, arr({0})}});
    c.layers.append(dot);
    c.layers.append(ring);
    return json(QStringLiteral("fade in"), c);
}

}  // namespace

// Every call builds all the animations anew. The names are relative to the output folder, the form
// AssetList::write takes.
QList<QPair<QString, QByteArray>> LottieWriter::files() {
    const QString folder = QStringLiteral("assets/images/gif/json/");
    return {{folder + QStringLiteral("exploding_star.json"), explodingStar()},
            {folder + QStringLiteral("party_face.json"), partyFace()},
            {folder + QStringLiteral("a_mountain.json"), mountain()},
            {folder + QStringLiteral("emoji_shock.json"), emojiShock()},
            {folder + QStringLiteral("emoji_wink.json"), emojiWink()},
            {folder + QStringLiteral("heart.json"), heart()},
            {folder + QStringLiteral("imprint.json"), imprint()},
            {folder + QStringLiteral("like.json"), like()},
            {folder + QStringLiteral("looping_landscape_+_plane_+_clouds.json"), landscape()},
            {folder + QStringLiteral("starts_transparent.json"), startsTransparent()}};
}

void LottieWriter::run(AssetList& out) {
    for (const auto& [path, bytes] : files())
        out.write(path, bytes);
}

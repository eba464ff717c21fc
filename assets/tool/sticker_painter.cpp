/*
 * Paints the animated GIF stickers in memory, as lists of frames that are ready to be encoded.
 * Four family functions pick a drawing routine by number and pass it to job(), which calls it once
 * per frame with a rising loop phase and collects the images. The routines compose small shape
 * helpers that share one outline style, and get their motion from the phase alone, so a frame
 * depends on no earlier frame. To loop without a jump, a motion has to arrive at phase 1 looking
 * as it did at phase 0. StickerPainter::jobs() runs all of it and returns the finished list.
 */
#include "sticker_painter.h"

#include <QPainter>
#include <QPainterPath>
#include <QtMath>
#include <functional>

namespace {

// Frame side in pixels. With the origin moved to the centre, scenes draw in about -80 to 80 on
// both axes, y growing downwards, and whatever passes that range is clipped.
constexpr int kSide = 160;
// Twelve frames at job()'s default 10 frames per second make a loop of 1.2 seconds.
constexpr int kFrames = 12;
const QColor kOutline(0x22, 0x22, 0x22);

// Draws one frame at loop phase t in [0, 1) onto a painter whose origin is the frame's centre.
using Scene = std::function<void(QPainter&, double t)>;

// Each frame gets its own image and painter, so a scene may leave transforms, pen and brush
// changed without affecting the next frame.
QImage frame(const Scene& scene, double t) {
    QImage image(kSide, kSide, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has uninitialised pixels, so the fill is needed even though the background
    // stays transparent.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(kSide / 2.0, kSide / 2.0);
    scene(painter, t);
    // Ends painting before the image is returned, so that no painter is still active on it.
    painter.end();
    return image;
}

// Renders the whole loop before returning. Frame i of 12 gets t = i / 12, so the last one is at
// 11/12: t = 1 would repeat frame 0 and make the loop stutter. Both %1 marks take the family, so
// "bubble" and 3 give assets/images/gif/bubble/bubble_3.gif.
GifEncoder::Job job(const QString& family, int n, const Scene& scene, int frames = kFrames, int fps = 10) {
    GifEncoder::Job job;
    job.path = QStringLiteral("assets/images/gif/%1/%1_%2.gif").arg(family).arg(n);
    job.fps = fps;
    for (int i = 0; i < frames; ++i)
        job.frames.append(frame(scene, static_cast<double>(i) / frames));
    return job;
}

// One sine period per loop: 0 at t = 0, 1 at 0.25, -1 at 0.75. Multiplying t by a whole number, or
// adding a constant, keeps the motion seamless.
double wave(double t) {
    return std::sin(2.0 * M_PI * t);
}

// The pen straddles the path, so half the width falls outside the shape, and it scales with the
// painter's transform. Pen and brush stay set afterwards.
void outlined(QPainter& p, const QPainterPath& path, const QColor& fill, double width = 4.0) {
    p.setPen(QPen(kOutline, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(fill);
    p.drawPath(path);
}

// Callers that want no visible border pass an outline of 0.1 rather than 0, because Qt draws a
// zero-width pen as a one-pixel line at any scale.
void disc(QPainter& p, QPointF centre, double radius, const QColor& fill, double outline = 4.0) {
    QPainterPath path;
    path.addEllipse(centre, radius, radius);
    outlined(p, path, fill, outline);
}

// A bold arrow pointing right, centred on the origin.
QPainterPath arrow() {
    QPainterPath path;
    path.moveTo(-52, -14);
    path.lineTo(8, -14);
    path.lineTo(8, -36);
    path.lineTo(54, 0);
    path.lineTo(8, 36);
    path.lineTo(8, 14);
    path.lineTo(-52, 14);
    path.closeSubpath();
    return path;
}

// Walks 2 * points corners, alternating between the outer and inner radius, in steps of pi /
// points. Subtracting pi / 2 puts the first tip at the top: with 5 points the corners are 36
// degrees apart. The turn is in radians.
QPainterPath star(QPointF centre, double outer, double inner, int points = 5, double turn = 0.0) {
    QPainterPath path;
    for (int i = 0; i < points * 2; ++i) {
        const double r = i % 2 == 0 ? outer : inner;
        const double a = turn + M_PI * i / points - M_PI / 2;
        const QPointF pt = centre + QPointF(r * std::cos(a), r * std::sin(a));
        i == 0 ? path.moveTo(pt) : path.lineTo(pt);
    }
    path.closeSubpath();
    return path;
}

// Two mirrored curves: from the bottom tip up the left side to the notch, then down the right
// side. For size 44, s is 22, so the tip lies 19.8 below the centre and the notch 9.9 above it.
QPainterPath heart(QPointF centre, double size) {
    QPainterPath path;
    const double s = size / 2;
    path.moveTo(centre + QPointF(0, s * 0.9));
    path.cubicTo(centre + QPointF(-s * 1.6, -s * 0.1), centre + QPointF(-s * 0.6, -s * 1.3),
                 centre + QPointF(0, -s * 0.45));
    path.cubicTo(centre + QPointF(s * 0.6, -s * 1.3), centre + QPointF(s * 1.6, -s * 0.1),
                 centre + QPointF(0, s * 0.9));
    return path;
}

// A speech bubble: a rounded box with a tail at its lower left.
QPainterPath speechBubble(QRectF box) {
    QPainterPath body;
    body.addRoundedRect(box, 22, 22);
    QPainterPath tail;
    tail.moveTo(box.left() + 18, box.bottom() - 10);
    tail.lineTo(box.left() + 8, box.bottom() + 24);
    tail.lineTo(box.left() + 44, box.bottom() - 6);
    tail.closeSubpath();
    // The tail starts inside the box, so the union has one continuous border; drawn separately,
    // the two outlines would cross.
    return body.united(tail);
}

// The arrow cursor of a desktop pointer with its tip at the origin.
QPainterPath cursor() {
    QPainterPath path;
    path.moveTo(0, 0);
    path.lineTo(0, 46);
    path.lineTo(11, 35);
    path.lineTo(19, 53);
    path.lineTo(27, 49);
    path.lineTo(19, 32);
    path.lineTo(34, 32);
    path.closeSubpath();
    return path;
}

// A phase outside 0 to 1 draws nothing, which callers use to delay a ring or let it finish early.
// Over the phase the radius grows from 8 to 50 while the line thins from 8 to 2.
void ripple(QPainter& p, QPointF centre, double phase, const QColor& colour) {
    if (phase < 0.0 || phase > 1.0) return;
    QColor c = colour;
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(c, 6.0 * (1.0 - phase) + 2.0));
    p.drawEllipse(centre, 8 + 42 * phase, 8 + 42 * phase);
}

// A raised thumb in a 100-unit box centred on the origin: fist, thumb, knuckle lines and a cuff.
void thumb(QPainter& p, const QColor& skin, const QColor& cuff) {
    QPainterPath fist;
    fist.addRoundedRect(QRectF(-22, -8, 52, 52), 14, 14);
    QPainterPath finger;
    finger.addRoundedRect(QRectF(-16, -52, 22, 52), 11, 11);
    // Transforms apply to points in reverse order of these calls, so this turns the finger 14
    // degrees clockwise about (-5, -8), near its base, and keeps it attached to the fist.
    QTransform tilt;
    tilt.translate(-5, -8);
    tilt.rotate(14);
    tilt.translate(5, 8);
    outlined(p, fist.united(tilt.map(finger)), skin);
    p.setPen(QPen(kOutline, 3.5, Qt::SolidLine, Qt::RoundCap));
    for (int i = 0; i < 3; ++i)
        p.drawLine(QPointF(8, 6 + 12 * i), QPointF(28, 6 + 12 * i));
    // Drawn last so that the cuff covers the fist's left edge, which it overlaps by 2 units.
    QPainterPath sleeve;
    sleeve.addRoundedRect(QRectF(-44, -10, 24, 58), 6, 6);
    outlined(p, sleeve, cuff);
}

// --- arrowhead: arrows that point, bounce, spin and chase --------------------------------------------------

GifEncoder::Job arrowhead(int n) {
    const QColor colours[] = {QColor(0xf2, 0x4b, 0x4b), QColor(0x3d, 0x8b, 0xff), QColor(0x3c, 0xc4, 0x6a),
                              QColor(0xff, 0x9f, 0x1c)};
    if (n <= 4) {
        // Clockwise degrees from pointing right: 1 stays right, 2 is 180 (left), 3 is 270 (up) and
        // 4 is 90 (down).
        const double turn = 90.0 * (n == 1 ? 0 : n == 2 ? 2 : n == 3 ? 3 : 1);
        return job(QStringLiteral("arrowhead"), n, [=](QPainter& p, double t) {
            // Rotating first makes the following shift run along the arrow's own direction, so
            // number 4 bobs vertically.
            p.rotate(turn);
            p.translate(12 * wave(t), 0);
            outlined(p, arrow(), colours[n - 1]);
        });
    }
    if (n == 5) {
        return job(QStringLiteral("arrowhead"), n, [](QPainter& p, double t) {
            p.rotate(360.0 * t);
            QPainterPath arc;
            // Without the move, arcTo would join the origin to the arc with a line. Qt measures
            // these angles counter-clockwise from the right, so the band starts at the top and
            // sweeps 250 degrees leftwards, leaving a gap for the head, which points the way the
            // arrow spins.
            arc.arcMoveTo(QRectF(-50, -50, 100, 100), 90);
            arc.arcTo(QRectF(-50, -50, 100, 100), 90, 250);
            QPainterPathStroker stroker;
            stroker.setWidth(22);
            stroker.setCapStyle(Qt::FlatCap);
            QPainterPath band = stroker.createStroke(arc);
            QPainterPath head;
            head.moveTo(-4, -72);
            head.lineTo(26, -50);
            head.lineTo(-4, -28);
            head.closeSubpath();
            outlined(p, band.united(head), QColor(0x9b, 0x59, 0xd0));
        });
    }
    return job(QStringLiteral("arrowhead"), n, [](QPainter& p, double t) {
        for (int i = 0; i < 3; ++i) {
            // Each chevron is lit for a third of the loop: frames 0 to 3, 4 to 7 and 8 to 11.
            const bool lit = static_cast<int>(t * 3.0) == i;
            QPainterPath chevron;
            // A step of 34 against a notch 24 deep leaves 10 units between one chevron's tip and
            // the next one's notch.
            const double x = -44 + 34 * i;
            chevron.moveTo(x, -34);
            chevron.lineTo(x + 24, -34);
            chevron.lineTo(x + 48, 0);
            chevron.lineTo(x + 24, 34);
            chevron.lineTo(x, 34);
            chevron.lineTo(x + 24, 0);
            chevron.closeSubpath();
            outlined(p, chevron, lit ? QColor(0xff, 0xd2, 0x3f) : QColor(0xc9, 0x8a, 0x12));
        }
    });
}

// --- bubble: speech and thought bubbles
// ---------------------------------------------------------------------

GifEncoder::Job bubble(int n) {
    const QString family = QStringLiteral("bubble");
    switch (n) {
        case 1:
            return job(family, n, [](QPainter& p, double t) {
                outlined(p, speechBubble(QRectF(-64, -50, 128, 80)), Qt::white);
                for (int i = 0; i < 3; ++i) {
                    // Clipping the negative half of the wave makes a dot rest for half the loop.
                    // Dot 1 hops from t = 1/6 to 2/3, two frames behind dot 0.
                    const double hop = std::max(0.0, wave(t - i / 6.0)) * 10;
                    disc(p, QPointF(-30 + 30 * i, -10 - hop), 9, QColor(0x55, 0x55, 0x55), 2);
                }
            });
        case 2:
            return job(family, n, [](QPainter& p, double t) {
                p.translate(0, 4 * wave(t));
                QPainterPath cloud;
                const QPointF puffs[] = {{-36, -8}, {-10, -30}, {22, -26}, {42, -2}, {14, 14}, {-20, 14}};
                for (const QPointF& c : puffs)
                    cloud.addEllipse(c, 30, 26);
                // Merges the six overlapping ellipses; otherwise their inner arcs would be
                // outlined and the default odd-even fill would leave holes where they overlap.
                outlined(p, cloud.simplified(), QColor(0xd6, 0xec, 0xff));
                disc(p, QPointF(-46, 44), 10, QColor(0xd6, 0xec, 0xff), 3);
                disc(p, QPointF(-62, 62), 6, QColor(0xd6, 0xec, 0xff), 3);
            });
        case 3:
            return job(family, n, [](QPainter& p, double t) {
                // Pops in with an overshoot during the first third of the loop, then holds.
                const double u = std::min(1.0, t * 3.0) - 1.0;
                // u runs from -1 to 0, so the scale starts at 0.3 and settles at exactly 1. In
                // between it passes 1: at t = 1/6, u is -0.5, the bracket is 1.0875 and k is about
                // 1.06.
                const double k = 0.3 + 0.7 * (1.0 + 2.7 * u * u * u + 1.7 * u * u);
                p.scale(k, k);
                outlined(p, speechBubble(QRectF(-56, -60, 112, 96)), QColor(0xff, 0xe0, 0x4d));
                QPainterPath mark;
                mark.addRoundedRect(QRectF(-9, -44, 18, 44), 8, 8);
                mark.addEllipse(QPointF(0, 18), 10, 10);
                outlined(p, mark, QColor(0xe8, 0x41, 0x3a), 3);
            });
        case 4:
            return job(family, n, [](QPainter& p, double t) {
                outlined(p, speechBubble(QRectF(-60, -56, 120, 92)), QColor(0xff, 0xc2, 0xd9));
                // Doubling t gives two beats per loop, with a rest after each.
                const double beat = 1.0 + 0.15 * std::max(0.0, wave(2 * t));
                outlined(p, heart(QPointF(0, -8), 44 * beat), QColor(0xf0, 0x3e, 0x6e), 3);
            });
        case 5:
            return job(family, n, [](QPainter& p, double t) {
                p.rotate(8 * wave(t));
                outlined(p, speechBubble(QRectF(-56, -60, 112, 96)), QColor(0xb7, 0xf0, 0xa8));
                QPainterPath hook;
                hook.arcMoveTo(QRectF(-20, -46, 40, 36), 160);
                // The negative sweep runs clockwise over the top and ends at the bottom of the
                // oval, (0, -10), where the stem continues down.
                hook.arcTo(QRectF(-20, -46, 40, 36), 160, -250);
                hook.lineTo(0, 2);
                p.setBrush(Qt::NoBrush);
                p.setPen(QPen(QColor(0x1f, 0x7a, 0x3a), 11, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
                p.drawPath(hook);
                disc(p, QPointF(0, 20), 7, QColor(0x1f, 0x7a, 0x3a), 0.1);
            });
        default:
            return job(family, n, [](QPainter& p, double t) {
                const double xs[] = {-44, -8, 30, 52, -26};
                const double sizes[] = {18, 26, 14, 20, 12};
                for (int i = 0; i < 5; ++i) {
                    // Each bubble rises from the bottom edge to 10 above the top edge, then wraps.
                    // The offsets spread them out: at t = 0, bubble 2 is at 0.4 of the way, y =
                    // 12.
                    const double y = 80 - std::fmod(t + i / 5.0, 1.0) * 170;
                    const QPointF c(xs[i] + 6 * wave(t * 2 + i / 5.0), y);
                    disc(p, c, sizes[i], QColor(0xbf, 0xe9, 0xff), 3);
                    disc(p, c + QPointF(-sizes[i] / 3, -sizes[i] / 3), sizes[i] / 4, Qt::white, 0.1);
                }
            });
    }
}

// --- click: pointers, taps and ripples
// -----------------------------------------------------------------------

GifEncoder::Job click(int n) {
    const QString family = QStringLiteral("click");
    switch (n) {
        case 1:
            return job(family, n, [](QPainter& p, double t) {
                // Nothing moves in the first half. In the second, the pointer dips and the ring
                // spreads together: at t = 0.75 press is 0.5, a dip of 3 pixels, and the ring is
                // at phase 0.5.
                const double press = t < 0.5 ? 0.0 : std::sin((t - 0.5) * 2 * M_PI) * 0.5;
                ripple(p, QPointF(-14, -14), (t - 0.5) * 2, QColor(0x2f, 0x8c, 0xff));
                p.translate(-14, -14 + 6 * std::max(0.0, press));
                outlined(p, cursor(), Qt::white, 3.5);
            });
        case 2:
            return job(family, n, [](QPainter& p, double t) {
                for (int i = 0; i < 3; ++i)
                    ripple(p, QPointF(0, 0), std::fmod(t + i / 3.0, 1.0), QColor(0xe8, 0x41, 0x3a));
                disc(p, QPointF(0, 0), 12, QColor(0xe8, 0x41, 0x3a), 3);
            });
        case 3:
            return job(family, n, [](QPainter& p, double t) {
                const double down = std::max(0.0, wave(t)) * 8;
                QPainterPath base;
                base.addEllipse(QPointF(0, 26), 52, 22);
                outlined(p, base, QColor(0x99, 0x22, 0x22));
                disc(p, QPointF(0, 6 + down), 46, QColor(0xf2, 0x4b, 0x4b));
                // The impact marks show only while the cap is more than halfway down, around t =
                // 0.25.
                if (down > 4) {
                    p.setPen(QPen(kOutline, 5, Qt::SolidLine, Qt::RoundCap));
                    p.drawLine(QPointF(-60, -46), QPointF(-48, -34));
                    p.drawLine(QPointF(0, -62), QPointF(0, -48));
                    p.drawLine(QPointF(60, -46), QPointF(48, -34));
                }
            });
        case 4:
            return job(family, n, [](QPainter& p, double t) {
                // The first ring ends at t = 0.4; the second runs from 0.24 to 0.64. After that
                // only the pointer remains, as a pause before the repeat.
                ripple(p, QPointF(-14, -14), t * 2.5, QColor(0xff, 0x9f, 0x1c));
                ripple(p, QPointF(-14, -14), t * 2.5 - 0.6, QColor(0xff, 0x9f, 0x1c));
                p.translate(-14, -14);
                outlined(p, cursor(), QColor(0xff, 0xe0, 0x4d), 3.5);
            });
        case 5:
            return job(family, n, [](QPainter& p, double t) {
                const double depth = std::max(0.0, wave(t)) * 8;
                QPainterPath shadow;
                shadow.addRoundedRect(QRectF(-56, -22, 112, 58), 16, 16);
                outlined(p, shadow, QColor(0x1c, 0x5f, 0xb8));
                QPainterPath face;
                // The face, its triangle and the pointer share depth, so they sink together over
                // the fixed base. The face sits 12 above the base and drops at most 8, leaving an
                // edge visible.
                face.addRoundedRect(QRectF(-56, -34 + depth, 112, 58), 16, 16);
                outlined(p, face, QColor(0x3d, 0x8b, 0xff));
                QPainterPath play;
                play.moveTo(-10, -18 + depth);
                play.lineTo(16, -5 + depth);
                play.lineTo(-10, 8 + depth);
                play.closeSubpath();
                outlined(p, play, Qt::white, 2.5);
                p.translate(18, 2 + depth);
                outlined(p, cursor(), Qt::white, 3.5);
            });
        default:
            return job(family, n, [](QPainter& p, double t) {
                for (int i = 0; i < 6; ++i) {
                    const double a = M_PI / 3 * i + M_PI / 6;
                    // The sparks fly from radius 24 towards 64 while shrinking from 16 towards 4.
                    const double r = 24 + 40 * t;
                    const double size = 12 * (1.0 - t) + 4;
                    outlined(p, star(QPointF(r * std::cos(a), r * std::sin(a)), size, size / 2.4, 4, 0.0),
                             QColor(0xff, 0xd2, 0x3f), 2.5);
                }
                outlined(p, cursor(), Qt::white, 3.5);
            });
    }
}

// --- thumbsup: a raised thumb that bounces, pulses, wobbles and celebrates --------------------------------

GifEncoder::Job thumbsup(int n) {
    const QString family = QStringLiteral("thumbsup");
    const QColor skin(0xff, 0xcc, 0x4d);
    const QColor blue(0x3d, 0x8b, 0xff);
    switch (n) {
        case 1:
            return job(family, n, [=](QPainter& p, double t) {
                // Half a sine period per loop is one hop. It still closes, because the height is 0
                // at both ends and 10 at t = 0.5.
                p.translate(0, -10 * std::abs(wave(t / 2)));
                thumb(p, skin, blue);
            });
        case 2:
            return job(family, n, [=](QPainter& p, double t) {
                const double s = 1.0 + 0.12 * wave(t);
                p.scale(s, s);
                thumb(p, skin, QColor(0xf2, 0x4b, 0x4b));
            });
        case 3:
            return job(family, n, [=](QPainter& p, double t) {
                // Moves the pivot to (0, 40), near the bottom of the fist, so the hand rocks from
                // its base.
                p.translate(0, 40);
                p.rotate(12 * wave(t));
                p.translate(0, -40);
                thumb(p, QColor(0xe0, 0xa8, 0x6e), QColor(0x3c, 0xc4, 0x6a));
            });
        case 4:
            return job(family, n, [=](QPainter& p, double t) {
                thumb(p, skin, blue);
                const QPointF spots[] = {{-56, -52}, {52, -44}, {58, 40}};
                for (int i = 0; i < 3; ++i) {
                    // The sparkles peak a third of a loop apart and shrink to 6 rather than
                    // vanishing.
                    const double s = 6 + 10 * std::max(0.0, wave(t + i / 3.0));
                    outlined(p, star(spots[i], s, s / 2.5, 4), QColor(0xff, 0xf0, 0x80), 2.5);
                }
            });
        case 5:
            return job(family, n, [=](QPainter& p, double t) {
                p.save();
                // A twelve-pointed star looks the same after 30 degrees, so this small turn is
                // enough for a seamless loop. Changing the number of points means changing the
                // angle to 360 divided by it.
                p.rotate(30 * t);
                outlined(p, star(QPointF(0, 0), 76, 60, 12), QColor(0x3c, 0xc4, 0x6a));
                // Keeps the badge's rotation away from the thumb, which must stay upright.
                p.restore();
                p.scale(0.8, 0.8);
                thumb(p, skin, blue);
            });
        default:
            return job(family, n, [=](QPainter& p, double t) {
                p.translate(-8, 14);
                p.scale(0.85, 0.85);
                thumb(p, skin, QColor(0x9b, 0x59, 0xd0));
                for (int i = 0; i < 2; ++i) {
                    // The hearts run half a loop apart, and both sway and height use this wrapped
                    // phase, so each heart restarts at the bottom as it began.
                    const double phase = std::fmod(t + i * 0.5, 1.0);
                    outlined(p, heart(QPointF(46 + 10 * wave(phase), 10 - 90 * phase), 26),
                             QColor(0xf0, 0x3e, 0x6e), 3);
                }
            });
    }
}

}  // namespace

// Numbers must stay within 1 to 6: above that the family functions repeat their sixth design under
// a new file name, and arrowhead() indexes its colours with n - 1. The result holds 24 jobs of 12
// uncompressed frames, about 29 MB of pixels.
QList<GifEncoder::Job> StickerPainter::jobs() {
    QList<GifEncoder::Job> all;
    for (int n = 1; n <= 6; ++n)
        all.append(arrowhead(n));
    for (int n = 1; n <= 6; ++n)
        all.append(bubble(n));
    for (int n = 1; n <= 6; ++n)
        all.append(click(n));
    for (int n = 1; n <= 6; ++n)
        all.append(thumbsup(n));
    return all;
}

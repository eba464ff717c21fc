/*
 * Reads the icon manifest, recolours and draws each SVG, and writes the result as PNG or ICO. run
 * takes the checked entries from manifest, calls render once for a PNG and once per size for an
 * icon, and passes the bytes to the asset list. Any bad line or drawing throws, so files written
 * before it stay while the rest are not made.
 */
#include "icon_renderer.h"

#include <QBuffer>
#include <QFile>
#include <QPainter>
#include <QRegularExpression>
#include <QSvgRenderer>
#include <stdexcept>

#include "asset_list.h"
#include "ico_file.h"

namespace {

[[noreturn]] void fail(const QString& what) {
    throw std::runtime_error(what.toStdString());
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) fail(QStringLiteral("cannot read ") + path);
    return file.readAll();
}

QByteArray png(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) fail(QStringLiteral("PNG encoding failed"));
    return bytes;
}

}  // namespace

IconRenderer::IconRenderer(QString iconDir) : iconDir_(std::move(iconDir)) {}

QList<IconRenderer::Entry> IconRenderer::manifest() const {
    const QString path = iconDir_ + QStringLiteral("/icons.txt");
    static const QRegularExpression space(QStringLiteral("\\s+"));
    // Both colours need six hex digits; only the target may be "none", which removes the paint, as
    // in "#ff0000>none".
    static const QRegularExpression colour(QStringLiteral("^(#[0-9a-fA-F]{6})>(#[0-9a-fA-F]{6}|none)$"));
    QList<Entry> entries;
    const QList<QByteArray> lines = readFile(path).split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString line = QString::fromUtf8(lines[i]).trimmed();
        // A leading "#" marks a comment line. Colour changes start with "#" too, but they come
        // after the first four fields.
        if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
        const QStringList fields = line.split(space);
        const auto where = [&] { return QStringLiteral("%1:%2: ").arg(path).arg(i + 1); };
        if (fields.size() < 4) fail(where() + QStringLiteral("expected output, source, width, height"));
        Entry entry;
        entry.output = fields[0];
        entry.source = fields[1];
        entry.line = static_cast<int>(i + 1);
        bool wOk = false;
        bool hOk = false;
        entry.uiSize = QSize(fields[2].toInt(&wOk), fields[3].toInt(&hOk));
        // isEmpty is also true for zero and negative sizes, so render gets a real area.
        if (!wOk || !hOk || entry.uiSize.isEmpty()) fail(where() + QStringLiteral("bad size"));
        for (qsizetype f = 4; f < fields.size(); ++f) {
            const QRegularExpressionMatch m = colour.match(fields[f]);
            if (!m.hasMatch()) fail(where() + QStringLiteral("bad colour change ") + fields[f]);
            // Lower case on both sides, because the search in render is case-sensitive:
            // "#FF0000>#00FF00" is kept as "#ff0000" and "#00ff00".
            entry.colours.append({m.captured(1).toLower().toUtf8(), m.captured(2).toLower().toUtf8()});
        }
        // Two entries with one output would overwrite each other's file.
        for (const Entry& other : entries)
            if (other.output == entry.output) fail(where() + QStringLiteral("listed twice: ") + entry.output);
        entries.append(entry);
    }
    return entries;
}

QImage IconRenderer::render(const Entry& entry, QSize pixels) const {
    const QString sourcePath = iconDir_ + QLatin1Char('/') + entry.source;
    QByteArray svg = readFile(sourcePath);
    // Changes apply in order to the same text, so a later one also sees earlier results:
    // "#111111>#222222 #222222>#333333" turns both colours into "#333333".
    for (const auto& [from, to] : entry.colours) {
        // The sources write colours in lower case; a change that finds nothing is a typo in the manifest.
        if (!svg.contains(from))
            fail(QStringLiteral("%1: %2 has no %3").arg(entry.output, entry.source, QString(from)));
        svg.replace(from, to);
    }
    QSvgRenderer renderer(svg);
    if (!renderer.isValid()) fail(QStringLiteral("not a valid SVG: ") + sourcePath);
    renderer.setAspectRatioMode(Qt::KeepAspectRatio);
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, and the drawing may not cover all of them.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(pixels)));
    painter.end();
    return image;
}

void IconRenderer::run(AssetList& out) const {
    const QList<Entry> entries = manifest();
    if (entries.isEmpty()) fail(QStringLiteral("the icon manifest lists nothing"));
    for (const Entry& entry : entries) {
        const QString path = QStringLiteral("assets/images/") + entry.output;
        const QImage image = render(entry, entry.uiSize * 2);
        if (entry.output.endsWith(QLatin1String(".ico"))) {
            QList<QImage> sizes{image};
            // Each smaller size is drawn afresh from the SVG, not scaled down. A UI size of 32
            // gives 64, 48, 32 and 16; the 64 in the list is skipped because the main image
            // already has it. UI sizes above 128 double past the 256 that IcoFile::encode accepts.
            for (int side : {64, 48, 32, 16})
                if (side < image.width()) sizes.append(render(entry, QSize(side, side)));
            out.write(path, IcoFile::encode(sizes));
        } else if (entry.output.endsWith(QLatin1String(".png"))) {
            out.write(path, png(image));
        } else {
            fail(QStringLiteral("%1: only .png and .ico are rendered").arg(entry.output));
        }
    }
}

/*
 * Writes each GLSL program to the asset list with its includes pasted in. run picks the programs,
 * expand works through one line by line, and read fetches both programs and included files from
 * the same folder.
 */
#include "glsl_expander.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <stdexcept>

#include "asset_list.h"

namespace {

[[noreturn]] void fail(const QString& what) {
    throw std::runtime_error(what.toStdString());
}

}  // namespace

GlslExpander::GlslExpander(QString sourceDir) : sourceDir_(std::move(sourceDir)) {}

QByteArray GlslExpander::read(const QString& fileName) const {
    QFile file(sourceDir_ + QLatin1Char('/') + fileName);
    if (!file.open(QIODevice::ReadOnly)) fail(QStringLiteral("cannot read ") + file.fileName());
    return file.readAll();
}

QByteArray GlslExpander::expand(const QString& fileName) const {
    // The name may hold no slash and no dot before ".glsl", so an include stays in the source
    // folder and cannot name a "*.v.glsl" program.
    static const QRegularExpression include(
        QStringLiteral(R"re(^\s*#\s*include\s+"([A-Za-z0-9_]+\.glsl)"\s*$)re"));
    static const QRegularExpression version(QStringLiteral(R"(^\s*#\s*version\b)"));
    QByteArray out;
    const QList<QByteArray> lines = read(fileName).split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString line = QString::fromUtf8(lines[i]);
        if (version.match(line).hasMatch())
            fail(fileName + QStringLiteral(": the media core adds the version line"));
        const QRegularExpressionMatch match = include.match(line);
        if (match.hasMatch()) {
            const QByteArray included = read(match.captured(1));
            // Included text is pasted without being scanned again, so a nested include would reach
            // the output unexpanded.
            if (included.contains("#include"))
                fail(match.captured(1) + QStringLiteral(": includes nest one level only"));
            out += included;
            if (!out.endsWith('\n')) out += '\n';
        } else {
            out += lines[i];
            // Newlines go only between pieces: "a\nb\n" splits into "a", "b" and "", and comes out
            // unchanged.
            if (i + 1 < lines.size()) out += '\n';
        }
    }
    return out;
}

void GlslExpander::run(AssetList& out) const {
    const QStringList programs =
        QDir(sourceDir_)
            .entryList({QStringLiteral("*.v.glsl"), QStringLiteral("*.p.glsl")}, QDir::Files, QDir::Name);
    if (programs.isEmpty()) fail(QStringLiteral("no GLSL programs in ") + sourceDir_);
    for (const QString& name : programs)
        out.write(QStringLiteral("assets/glsl/") + name, expand(name));
}

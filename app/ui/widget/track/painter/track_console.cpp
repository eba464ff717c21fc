/*
 * Converts the line to UTF-8, writes it with its newline in one fwrite and flushes stdout.
 */
#include "ui/widget/track/painter/track_console.h"

#include <cstdio>

#include <QByteArray>

namespace cutloom {

void trackConsoleLine(const QString& line) {
    const QByteArray text = line.toUtf8() + '\n';
    std::fwrite(text.constData(), 1, static_cast<std::size_t>(text.size()), stdout);
    std::fflush(stdout);
}

}  // namespace cutloom

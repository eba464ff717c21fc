#include "ui/widget/resource/front_elision.h"

#include <QFontMetricsF>

namespace cutloom {
namespace {

// The last count UTF-16 units of the name, one fewer when the cut would split a surrogate pair.
QString ending(const QString& name, qsizetype count) {
    QString tail = name.right(count);
    if (!tail.isEmpty() && tail.front().isLowSurrogate()) tail.remove(0, 1);
    return tail;
}

}  // namespace

QString frontElidedName(const QString& name, const QFontMetricsF& metrics, double width) {
    if (metrics.horizontalAdvance(QStringLiteral("1") + name) <= width) return name;
    for (qsizetype count = 0; count < name.size(); ++count) {
        if (metrics.horizontalAdvance(QStringLiteral("123") + ending(name, count)) > width)
            return QStringLiteral("...") + (count == 0 ? QString() : ending(name, count - 1));
    }
    return name;
}

}  // namespace cutloom

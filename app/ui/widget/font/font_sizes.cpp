/*
 * Hands out one shared, read-only list of size texts, built on the first call and kept until the
 * process ends.
 */
#include "font_sizes.h"

namespace cutloom {

const QStringList& fontSizes() {
    // A function-local static is initialised once, even when first calls coincide, so the
    // reference returned below stays valid for later callers.
    static const QStringList sizes{QStringLiteral("6"),  QStringLiteral("7"),  QStringLiteral("8"),
                                   QStringLiteral("9"),  QStringLiteral("10"), QStringLiteral("12"),
                                   QStringLiteral("14"), QStringLiteral("16"), QStringLiteral("18"),
                                   QStringLiteral("20"), QStringLiteral("22"), QStringLiteral("24"),
                                   QStringLiteral("26"), QStringLiteral("28"), QStringLiteral("36"),
                                   QStringLiteral("48"), QStringLiteral("64"), QStringLiteral("72"),
                                   QStringLiteral("84"), QStringLiteral("96"), QStringLiteral("120")};
    return sizes;
}

}  // namespace cutloom

#pragma once

#include <QStringList>

namespace cutloom {

// The font sizes offered next to the font selector, as texts, smallest first: "6" to "120".
const QStringList& fontSizes();

}  // namespace cutloom

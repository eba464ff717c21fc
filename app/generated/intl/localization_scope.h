#pragma once

#include <QObject>

#include "l10n.h"

namespace intl {

// The localization scope of an object tree: a child object of the tree's root that holds the S which every
// object below that root reads its texts from (S::of). Owned by its parent; UI thread only.
class LocalizationScope : public QObject {
    Q_OBJECT

  public:
    LocalizationScope(S s, QObject* root);

    const S& s() const { return s_; }

    // The scope held by the context itself or by its nearest ancestor, or null.
    static const LocalizationScope* nearest(const QObject* context);

  private:
    S s_;
};

}  // namespace intl

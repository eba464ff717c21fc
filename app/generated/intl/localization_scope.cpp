/*
 * Finds the S for an object by climbing its parent chain and looking for a scope among each
 * ancestor's children.
 */
#include "localization_scope.h"

namespace intl {

LocalizationScope::LocalizationScope(S s, QObject* root) : QObject(root), s_(s) {}

const LocalizationScope* LocalizationScope::nearest(const QObject* context) {
    for (const QObject* object = context; object != nullptr; object = object->parent()) {
        // Direct children only, so a scope deeper in a sibling branch is not picked up.
        if (const auto* scope =
                object->findChild<const LocalizationScope*>(QString(), Qt::FindDirectChildrenOnly)) {
            return scope;
        }
    }
    return nullptr;
}

}  // namespace intl

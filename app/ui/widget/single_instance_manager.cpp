#include "ui/widget/single_instance_manager.h"

#include <algorithm>

namespace cutloom {

void SingleInstanceManager::addListener(SingleInstanceListener* listener) {
    listeners_.push_back(listener);
}

void SingleInstanceManager::removeListener(SingleInstanceListener* listener) {
    listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), listener), listeners_.end());
}

void SingleInstanceManager::relay(const QStringList& arguments) const {
    // A copy: a listener may remove itself while it is called.
    const std::vector<SingleInstanceListener*> listeners = listeners_;
    for (SingleInstanceListener* listener : listeners)
        listener->onSecondInstance(arguments);
}

}  // namespace cutloom

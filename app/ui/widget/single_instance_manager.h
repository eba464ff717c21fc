#pragma once

#include <vector>

#include <QStringList>

namespace cutloom {

// Receives the argument list of a second launch of the program.
class SingleInstanceListener {
  public:
    virtual ~SingleInstanceListener() = default;
    virtual void onSecondInstance(const QStringList& arguments) = 0;
};

// Hands a second launch's arguments to the running editor. This platform has no single-instance service:
// ensureSingleInstance completes at once and nothing calls relay, so a second launch simply starts a second
// editor; relay is where such a service would deliver. Owned by start-up; GUI thread only.
class SingleInstanceManager {
  public:
    void ensureSingleInstance() {}

    // Listeners are called in the order they were added; a listener removes itself before it goes.
    void addListener(SingleInstanceListener* listener);
    void removeListener(SingleInstanceListener* listener);
    void relay(const QStringList& arguments) const;

  private:
    std::vector<SingleInstanceListener*> listeners_;
};

}  // namespace cutloom

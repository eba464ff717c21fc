#pragma once

#include <QObject>

namespace cutloom {

// A bare change signal of the project: update() tells the listeners that something they draw may have
// changed (the track area hears the track notifier, the preview and panels the preview notifier).
class TrackUpdateNotifier : public QObject {
    Q_OBJECT

  public:
    using QObject::QObject;

    void update() { emit changed(); }

  signals:
    void changed();
};

}  // namespace cutloom

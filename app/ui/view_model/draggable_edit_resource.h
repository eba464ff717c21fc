#pragma once

#include <QByteArray>
#include <QString>

namespace cutloom {

// Anything the resource pages let the user drag onto the timeline or the preview (materials, stickers,
// subtitle templates, transitions). Plain data, shared by the pages, the models and the changes; identity is
// the object's address.
class DraggableEditResource {
  public:
    // A new identifier: "{" + a version-4 UUID + "}".
    DraggableEditResource();
    virtual ~DraggableEditResource();

    const QString& uuid() const { return uuid_; }
    // A project file restores the identifier a material was saved with.
    void setUuid(const QString& uuid) { uuid_ = uuid; }
    // The encoded picture shown on the page; empty when there is none.
    const QByteArray& thumbnail() const { return thumbnail_; }
    void setThumbnail(const QByteArray& thumbnail) { thumbnail_ = thumbnail; }

  private:
    QString uuid_;
    QByteArray thumbnail_;
};

}  // namespace cutloom

#pragma once

#include <QImage>
#include <QList>
#include <QPair>
#include <QSize>
#include <QString>

class AssetList;

// Renders the bundle's pictures from our SVG sources as the manifest lists them. A manifest line is
//   <output under assets/images/>  <source under the icon folder>  <UI width>  <UI height>  [#from>#to ...]
// Pictures are rendered at twice their largest UI size. The colour changes replace one colour of the source
// text by another, so the hover, press and forbidden looks of a button share its one drawing. An output
// ending in ".ico" becomes an icon file holding that size and the usual smaller ones.
class IconRenderer {
  public:
    struct Entry {
        QString output;
        QString source;
        QSize uiSize;
        QList<QPair<QByteArray, QByteArray>> colours;
        int line = 0;
    };

    explicit IconRenderer(QString iconDir);

    QList<Entry> manifest() const;
    void run(AssetList& out) const;
    // The entry's drawing at any pixel size (aspect kept, centred, transparent around).
    QImage render(const Entry& entry, QSize pixels) const;

  private:
    QString iconDir_;
};

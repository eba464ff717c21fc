#pragma once

#include <QByteArray>
#include <QString>

class AssetList;

// Copies the GLSL programs into the bundle ("assets/glsl/<file>"): every "*.v.glsl" and "*.p.glsl" of the
// source folder, with each line `#include "name.glsl"` replaced by that file of the same folder (one level:
// included files include nothing). Other "*.glsl" files are only included, never bundled. The media core
// puts "#version 150" in front, so no source carries a version line.
class GlslExpander {
  public:
    explicit GlslExpander(QString sourceDir);

    void run(AssetList& out) const;
    QByteArray expand(const QString& fileName) const;

  private:
    QByteArray read(const QString& fileName) const;

    QString sourceDir_;
};

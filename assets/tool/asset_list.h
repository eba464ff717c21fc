#pragma once

#include <QString>
#include <QStringList>

// The files one generator step wrote, as asset paths ("assets/images/logo.ico") relative to the output
// folder. Each step leaves its list beside the files; the resource file is made from the lists only, so a
// file left over from an earlier manifest never reaches the bundle.
class AssetList {
  public:
    explicit AssetList(QString outputDir);

    // Writes bytes to outputDir/path, creating folders; throws std::runtime_error naming the path on failure.
    void write(const QString& path, const QByteArray& bytes);
    // Records a file some other writer (ffmpeg) put at outputDir/path; throws when it is not there.
    void adopt(const QString& path);
    QString absolute(const QString& path) const;
    const QStringList& paths() const { return paths_; }

    // Writes the list as listName (one path a line).
    void save(const QString& listName) const;

    // The resource file listing every path of the given lists under its own path as alias.
    static QByteArray resourceFile(const QString& outputDir, const QStringList& listNames);

  private:
    QString outputDir_;
    QStringList paths_;
};

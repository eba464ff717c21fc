#pragma once

#include <optional>

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

class QUrl;

namespace cutloom {

// File names on this system are bytes, nearly always UTF-8. Qt decodes a name as UTF-8 and turns a byte that
// is not into U+FFFD, after which the name reaches no file (a project named in a legacy encoding, or unpacked
// from an old zip). A path here keeps each such byte b (0x80 to 0xFF) as the lone surrogate U+DC00 + b, so
// that every name has one QString and comes back from it byte for byte; a UTF-8 name is the very QString Qt
// makes of it, so only names holding such bytes depend on this form.
//
// The boundary: paths enter in this form (the command line, drops, the file dialog through
// recoverLocalPath, the settings file, whose values keep a lone surrogate as "\uXXXX") and the file calls on
// project paths encode them with localBytesOfPath. Qt's file classes cannot name such a file: the calls below
// reach it by its bytes. Any thread.

QString pathFromLocalBytes(QByteArrayView bytes);
QByteArray localBytesOfPath(QStringView path);
// Whether the path holds a byte that is not UTF-8 (a name Qt's file classes cannot reach).
bool hasUndecodedBytes(QStringView path);
// The path as the user reads it: each such byte shown as U+FFFD, as Qt shows it.
QString shownPath(QStringView path);

// The local file a "file:" address names, its percent-encoded bytes taken as they are; empty for any other
// address.
QString localPathOfUrl(const QUrl& url);
// A path Qt decoded (its file dialog lists names so): when it names no file but a name in its folders matches
// it once each byte not UTF-8 is read as U+FFFD, that name; otherwise the path as given.
QString recoverLocalPath(const QString& path);

// Whether anything exists at the path (a dangling link counts).
bool localPathExists(const QString& path);
// The time of the file's last status change (data or metadata), in ms since the epoch; none when it does not
// exist.
std::optional<qint64> localStatusChangeTime(const QString& path);
// Replaces the file's content with bytes so that it holds either the old or the whole new content
// (AtomicFile::replace: nothing of the write stays behind, even when the editor is killed). An existing file
// keeps its permissions; a link is written through. Empty when done, else the reason.
QString saveLocalFile(const QString& path, QByteArrayView bytes);
// Renames a file without ever replacing one: fails when something exists at `to`. Empty when done, else the
// reason.
QString renameLocalFile(const QString& from, const QString& to);

}  // namespace cutloom

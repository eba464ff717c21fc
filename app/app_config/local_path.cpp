/*
 * Converts between the bytes of file names and QStrings without losing bytes that are not UTF-8,
 * and makes file calls on the names so encoded. Decoding stores such a byte as a lone surrogate
 * and encoding turns it back, while the display form replaces it with U+FFFD. Recovery goes the
 * other way from a display form, searching folders for the one entry that would look like it. The
 * existence, time and rename calls encode their paths just before the system call, and saving is
 * left to AtomicFile.
 */
#include "app_config/local_path.h"

#include "app_config/atomic_file.h"
#include "app_config/file_descriptor.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QStringList>
#include <QUrl>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace cutloom {

namespace {

// The range is 0xDC00 plus a byte from 0x80 to 0xFF. Bytes below 0x80 are ASCII, decode by
// themselves and need no escape.
constexpr char16_t kFirstEscape = 0xDC80;
constexpr char16_t kLastEscape = 0xDCFF;
// Names tried for a temporary file before giving up (each collision is another writer's name).

bool isEscape(char16_t unit) {
    return unit >= kFirstEscape && unit <= kLastEscape;
}

// Expects a code point that is not a surrogate; callers pair or replace surrogates first. U+00E9
// takes the second branch and gives the bytes C3 A9.
void appendUtf8(QByteArray& out, char32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// The length of the well-formed UTF-8 sequence at bytes[at] and its code point; 0 when there is none
// (a stray continuation byte, a cut or overlong sequence, an encoded surrogate, a value beyond U+10FFFF).
int utf8SequenceAt(QByteArrayView bytes, qsizetype at, char32_t& code) {
    const auto byte = [&bytes](qsizetype i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = byte(at);
    int length = 0;
    // The least code point that needs this length. C0 AF decodes to 0x2F, below 0x80, and is
    // refused as overlong; accepting it would write it back as one byte and change the name.
    char32_t smallest = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        code = lead & 0x1F;
        smallest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        code = lead & 0x0F;
        smallest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        code = lead & 0x07;
        smallest = 0x10000;
    } else {
        return 0;
    }
    if (at + length > bytes.size()) return 0;
    for (int k = 1; k < length; ++k) {
        if ((byte(at + k) & 0xC0) != 0x80) return 0;
        code = (code << 6) | (byte(at + k) & 0x3F);
    }
    if (code < smallest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return length;
}

// Whether the unit at `at` is a lone surrogate standing for a byte (not the second half of a pair).
bool escapeAt(QStringView path, qsizetype at) {
    // The range test alone is not enough: U+1F4A9 is the pair D83D DCA9, whose second half lies
    // among the escapes.
    return isEscape(path[at].unicode()) && (at == 0 || !path[at - 1].isHighSurrogate());
}

// The entry of the folder whose name Qt would show as `shown`; none when no entry or more than one does.
std::optional<QString> entryShownAs(const QString& folder, const QString& shown) {
    DIR* listing = ::opendir(localBytesOfPath(folder.isEmpty() ? QStringLiteral(".") : folder).constData());
    if (listing == nullptr) return std::nullopt;
    std::optional<QString> found;
    int matches = 0;
    while (const dirent* entry = ::readdir(listing)) {
        const QByteArray name(entry->d_name);
        // Compares as Qt decodes, but keeps the name in the form that preserves its bytes.
        if (QFile::decodeName(name) != shown) continue;
        found = pathFromLocalBytes(name);
        ++matches;
    }
    ::closedir(listing);
    // Two names that differ only in an undecodable byte look alike here, and picking either could
    // open the wrong file.
    if (matches != 1) return std::nullopt;
    return found;
}

}  // namespace

QString pathFromLocalBytes(QByteArrayView bytes) {
    QString path;
    path.reserve(bytes.size());
    for (qsizetype at = 0; at < bytes.size();) {
        const auto byte = static_cast<unsigned char>(bytes[at]);
        if (byte < 0x80) {
            path += QChar(byte);
            ++at;
            continue;
        }
        char32_t code = 0;
        const int length = utf8SequenceAt(bytes, at, code);
        if (length == 0) {
            // Only this one byte is taken, and decoding resumes at the next. A name ending in the
            // byte E9 starts a three-byte sequence that is cut short, so E9 becomes U+DCE9.
            path += QChar(static_cast<char16_t>(0xDC00 + byte));
            ++at;
            continue;
        }
        if (code >= 0x10000) {
            path += QChar(QChar::highSurrogate(code));
            path += QChar(QChar::lowSurrogate(code));
        } else {
            path += QChar(static_cast<char16_t>(code));
        }
        at += length;
    }
    return path;
}

QByteArray localBytesOfPath(QStringView path) {
    QByteArray bytes;
    bytes.reserve(path.size());
    for (qsizetype at = 0; at < path.size(); ++at) {
        const char16_t unit = path[at].unicode();
        // Pairs are tested before escapes, because the low half of a pair can fall in the escape
        // range and would otherwise be written as a single byte.
        if (QChar::isHighSurrogate(unit) && at + 1 < path.size() && path[at + 1].isLowSurrogate()) {
            appendUtf8(bytes, QChar::surrogateToUcs4(unit, path[at + 1].unicode()));
            ++at;
        } else if (isEscape(unit)) {
            bytes += static_cast<char>(unit - 0xDC00);
        } else if (QChar::isSurrogate(unit)) {
            // A lone surrogate that stands for no byte names nothing on disk; written as Qt writes it.
            appendUtf8(bytes, QChar::ReplacementCharacter);
        } else {
            appendUtf8(bytes, unit);
        }
    }
    return bytes;
}

bool hasUndecodedBytes(QStringView path) {
    for (qsizetype at = 0; at < path.size(); ++at)
        if (escapeAt(path, at)) return true;
    return false;
}

QString shownPath(QStringView path) {
    QString shown = path.toString();
    // Tests the original path, since the copy is changing. One unit replaces one unit, so the
    // indexes agree.
    for (qsizetype at = 0; at < shown.size(); ++at)
        if (escapeAt(path, at)) shown[at] = QChar::ReplacementCharacter;
    return shown;
}

QString localPathOfUrl(const QUrl& url) {
    if (!url.isLocalFile()) return {};
    // A file on another host keeps Qt's own form ("//host/path").
    if (!url.host().isEmpty()) return url.toLocalFile();
    // The path is taken still percent-encoded, hence plain ASCII, and decoded to bytes, so "%E9"
    // stays the byte E9 and becomes U+DCE9.
    return pathFromLocalBytes(QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()));
}

QString recoverLocalPath(const QString& path) {
    if (!path.contains(QChar::ReplacementCharacter) || localPathExists(path)) return path;
    const QStringList parts = path.split(u'/');
    // For an absolute path the first part is empty, so "/a/b" grows from "" to "/a" and then
    // "/a/b".
    QString built = parts.front();
    for (qsizetype k = 1; k < parts.size(); ++k) {
        const QString& part = parts[k];
        QString next = built + u'/' + part;
        // A part that exists as written, its name truly holding U+FFFD, is kept without a search.
        if (part.contains(QChar::ReplacementCharacter) && !localPathExists(next)) {
            const std::optional<QString> entry =
                entryShownAs(built.isEmpty() && path.startsWith(u'/') ? QStringLiteral("/") : built, part);
            // One part without a single match gives up the whole path, so the caller never gets a
            // half-recovered one.
            if (!entry) return path;
            next = built + u'/' + *entry;
        }
        built = next;
    }
    return built;
}

bool localPathExists(const QString& path) {
    const QByteArray name = localBytesOfPath(path);
    struct stat info {};
    return !name.isEmpty() && !name.contains('\0') && ::lstat(name.constData(), &info) == 0;
}

std::optional<qint64> localStatusChangeTime(const QString& path) {
    const QByteArray name = localBytesOfPath(path);
    struct stat info {};
    if (name.isEmpty() || name.contains('\0') || ::stat(name.constData(), &info) != 0) return std::nullopt;
    // Seconds and nanoseconds are joined as whole milliseconds, the rest cut off: 12 s and
    // 345678901 ns give 12345.
    return static_cast<qint64>(info.st_ctim.tv_sec) * 1000 + info.st_ctim.tv_nsec / 1'000'000;
}

QString saveLocalFile(const QString& path, QByteArrayView bytes) {
    const AtomicFile::Result written = AtomicFile::replace(path, bytes.toByteArray());
    return written ? QString() : written.error;
}

QString renameLocalFile(const QString& from, const QString& to) {
    const QByteArray source = localBytesOfPath(from);
    const QByteArray target = localBytesOfPath(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return {};
    // These two codes can mean that the file system or the kernel lacks the no-replace rename.
    // Other errors, such as an existing target, are final.
    if (errno != EINVAL && errno != ENOSYS) return systemError(errno);
    // A file system without the no-replace rename: a second name, then the first one goes; link never
    // replaces either.
    if (::link(source.constData(), target.constData()) != 0) return systemError(errno);
    if (::unlink(source.constData()) != 0) {
        // Saved before the new name is removed again, because that call may overwrite errno and
        // the caller needs the reason of the first failure.
        const int error = errno;
        ::unlink(target.constData());
        return systemError(error);
    }
    return {};
}

}  // namespace cutloom

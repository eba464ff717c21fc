#pragma once

#include <cstdint>
#include <vector>

#include <QString>

#include "embedder/task.h"

class QIODevice;

namespace cutloom {

// Which files an archive may copy. A received project is untrusted: any path it names may be a link to a
// file of the user's (a key, a document) under a medium's name. A file is copied only when the file itself,
// after links, is what the project holds it for: a local regular file no larger than its kind allows, whose
// own name (the link target's, not the link's) carries an extension of that kind and whose content reads as
// that kind. Anything else stays where it is and is left out of the archive.
class ArchiveSource {
  public:
    // What the project holds a file for. Sound covers music and voice recordings.
    enum class Kind { video, image, sound, subtitle, sticker };

    // The file behind a path when it was judged: a copy takes this very file or nothing.
    struct Identity {
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        std::int64_t size = 0;
        bool operator==(const Identity&) const = default;
    };
    struct Named {
        QString path;  // absolute, as the project holds it
        Kind kind = Kind::video;
        bool operator==(const Named&) const = default;
    };
    struct Verdict {
        bool copyable = false;
        Identity identity;  // set when copyable
        QString reason;     // why not, in English, for the log
    };
    struct Judged {
        Named source;
        Verdict verdict;
    };

    // Every check but the host's probe (video and sound still need judge's probe to be copyable). Plain file
    // work on any thread: it follows links, stats, and reads at most the kind's bound of the file.
    static Verdict examine(const QString& path, Kind kind);
    // The sources judged, in their order: examined on a thread of their own, then video and sound files
    // probed by the host (their probe must find a picture, or a length) on the calling thread, which needs a
    // loop and the host's client. Touches no model object, so its caller may be gone when it ends.
    static embedder::Task<std::vector<Judged>> judge(std::vector<Named> sources);
    // Streams the file at path into out when it is still the file judged: the same file and size, read to
    // exactly that size. False (with the reason) when it changed or vanished; raises nothing. Any thread.
    static bool copy(const QString& path, const Identity& identity, QIODevice& out, QString* reason);

    // Whether the bytes are a subtitle file: cues of an optional number line, a timing line
    // ("00:00:01,000 --> 00:00:02,500", a point also taken for the comma) and text lines, separated by blank
    // lines, at least one cue and nothing else (a byte-order mark and CR LF line ends allowed).
    static bool isSubtitleText(const QByteArray& bytes);
};

}  // namespace cutloom

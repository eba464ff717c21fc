// Media whose names hold bytes that are not UTF-8 (a project unpacked from an old zip) are judged and copied
// into an archive like any other: the path reaches the file by its bytes, directly or through a link.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <QBuffer>
#include <QDir>
#include <QTemporaryDir>

#include <filesystem>
#include <string>

#include "app_config/local_path.h"
#include "works/archive_source.h"

namespace {

using namespace cutloom;
using Kind = ArchiveSource::Kind;

const QByteArray kSubtitles = "1\n00:00:00,000 --> 00:00:01,000\nHello\n";
const QByteArray kGif = QByteArray::fromHex(
    "47494638396101000100800000000000ffffff21f90401000000002c00000000010001000002024401003b");

void writeBytes(const std::string& path, const QByteArray& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(::write(fd, bytes.constData(), bytes.size()), bytes.size());
    ::close(fd);
}

TEST(ArchiveNames, AFileNamedInALegacyEncodingIsJudgedAndCopied) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string root = QFile::encodeName(dir.path()).toStdString();
    const struct {
        const char* file;  // latin-1 bytes
        const char* link;  // none: the file itself is named
        Kind kind;
        QByteArray bytes;
    } cases[] = {
        {"caf\xE9.srt", nullptr, Kind::subtitle, kSubtitles},
        {"r\xE9sum\xE9.srt", "li\xE9n.srt", Kind::subtitle, kSubtitles},
        {"plain.srt", "\xFF\xFE.srt", Kind::subtitle, kSubtitles},
        {"\xE0.gif", nullptr, Kind::sticker, kGif},
    };
    for (const auto& c : cases) {
        const std::string file = root + "/" + c.file;
        writeBytes(file, c.bytes);
        std::string named = file;
        if (c.link != nullptr) {
            named = root + "/" + c.link;
            ASSERT_EQ(::symlink(file.c_str(), named.c_str()), 0) << named;
        }
        const QString path = pathFromLocalBytes(QByteArray::fromStdString(named));
        ASSERT_EQ(localBytesOfPath(path).toStdString(), named);
        const ArchiveSource::Verdict verdict = ArchiveSource::examine(path, c.kind);
        EXPECT_TRUE(verdict.copyable) << c.file << ": " << shownPath(verdict.reason).toStdString();
        if (!verdict.copyable) continue;
        QByteArray copied;
        QBuffer out(&copied);
        out.open(QIODevice::WriteOnly);
        QString reason;
        EXPECT_TRUE(ArchiveSource::copy(path, verdict.identity, out, &reason))
            << named << ": " << reason.toStdString();
        EXPECT_EQ(copied, c.bytes) << c.file;
    }
    // Qt's own removal cannot name these files.
    std::filesystem::remove_all(root);
}

}  // namespace

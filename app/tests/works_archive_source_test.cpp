// Which files an archive may copy: a file is judged after its links, by its own name, its size and its
// content, and a copy takes only the very file judged. (Video and sound content is probed by the host; the
// archive tests of the project commands run that part.)
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include "works/archive_source.h"

namespace {

using namespace cutloom;
using Kind = ArchiveSource::Kind;

const QByteArray kSubtitles =
    "1\n00:00:00,000 --> 00:00:01,000\nHello\n\n2\n00:00:01,500 --> 00:00:02,000\nWorld\n";
const QByteArray kKey =
    "-----BEGIN OPENSSH PRIVATE KEY-----\nb3BlbnNzaC1rZXktdjEAAAAABG5vbmUAAAAEbm9uZQ\n"
    "-----END OPENSSH PRIVATE KEY-----\n";
// The smallest GIF: one 1 x 1 picture.
const QByteArray kGif = QByteArray::fromHex(
    "47494638396101000100800000000000ffffff21f90401000000002c00000000010001000002024401003b");
const QByteArray kLottie =
    R"({"v":"5.5.2","fr":30,"ip":0,"op":30,"w":32,"h":32,"layers":[{"ty":4,"ind":1,"ip":0,"op":30,"st":0,)"
    R"("ks":{"o":{"a":0,"k":100},"r":{"a":0,"k":0},"p":{"a":0,"k":[0,0,0]},"a":{"a":0,"k":[0,0,0]},)"
    R"("s":{"a":0,"k":[100,100,100]}},"shapes":[{"ty":"rc","d":1,"s":{"a":0,"k":[32,32]},)"
    R"("p":{"a":0,"k":[16,16]},"r":{"a":0,"k":0}},{"ty":"fl","c":{"a":0,"k":[0,1,0,1]},"o":{"a":0,"k":100}}]}]})";

TEST(ArchiveSubtitles, OnlyFilesOfCuesReadAsSubtitles) {
    const struct {
        const char* what;
        QByteArray bytes;
        bool subtitles;
    } cases[] = {
        {"numbered cues", kSubtitles, true},
        {"a byte-order mark and CR LF",
         "\xEF\xBB\xBF"
         "1\r\n00:00:00,000 --> 00:00:01,000\r\nHi\r\n",
         true},
        {"cues without numbers, points, position hints, extra blank lines",
         "\n00:00:00.000 --> 00:00:01.000 X1:10 X2:20\nHi\n\n\n00:00:02.000 --> 00:00:03.000\nThere", true},
        {"text in a legacy encoding", "1\n00:00:00,000 --> 00:00:01,000\n\xC4\xE3\xBA\xC3\n", true},
        {"a private key", kKey, false},
        {"a private key after a cue", kSubtitles + "\n" + kKey, false},
        {"a number without its timing", "1\nHello\n", false},
        {"a garbled timing", "1\n00:00:00,000 -> 00:00:01,000\nHi\n", false},
        {"nothing", "", false},
        {"blank lines only", "\n\r\n\n", false},
        {"a NUL byte in a cue", QByteArray("1\n00:00:00,000 --> 00:00:01,000\nA\0B\n", 36), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ArchiveSource::isSubtitleText(c.bytes), c.subtitles) << c.what;
}

class ArchiveFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        for (const char* folder : {"elsewhere", ".ssh", "recv"})
            ASSERT_TRUE(QDir(dir_.path()).mkpath(QString::fromUtf8(folder)));
    }
    QString path(const QString& name) const { return QDir(dir_.path()).filePath(name); }
    void write(const QString& name, const QByteArray& bytes) {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size())
            << name.toStdString();
    }
    void link(const QString& target, const QString& name) {
        const QString to = target.startsWith(u'/') ? target : path(target);
        ASSERT_TRUE(QFile::link(to, path(name))) << name.toStdString();
    }
    QByteArray png() const {
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::red);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    }

    QTemporaryDir dir_;
};

// A received project's links, each judged for the use the project makes of it: only a regular file whose
// own name and content are of that kind, within the kind's size, is copyable.
TEST_F(ArchiveFiles, AFileIsJudgedAfterItsLinksByItsOwnNameSizeAndContent) {
    write("elsewhere/real.srt", kSubtitles);
    write("elsewhere/real.txt", kSubtitles);
    write(".ssh/id_rsa", kKey);
    write(".ssh/keys.srt", kKey);
    write("elsewhere/face", png());
    write("elsewhere/face.png", png());
    write("elsewhere/dot.gif", kGif);
    write("elsewhere/fake.gif", kKey);
    write("elsewhere/square.json", kLottie);
    write("elsewhere/data.json", R"({"name":"not an animation"})");
    {
        QFile huge(path("elsewhere/huge.srt"));
        ASSERT_TRUE(huge.open(QIODevice::WriteOnly) && huge.write(kSubtitles) == kSubtitles.size());
        ASSERT_TRUE(huge.resize(65LL * 1024 * 1024));  // sparse: larger than any subtitle file
    }
    ASSERT_EQ(::mkfifo(QFile::encodeName(path("elsewhere/pipe.srt")).constData(), 0600), 0);
    ASSERT_TRUE(QDir(dir_.path()).mkpath(QStringLiteral("elsewhere/folder.srt")));

    const struct {
        const char* link;    // in recv/, pointing at target
        const char* target;  // none: the link's path is the file itself
        Kind kind;
        bool copyable;
    } cases[] = {
        {"words.srt", "elsewhere/real.srt", Kind::subtitle, true},
        {nullptr, "elsewhere/real.srt", Kind::subtitle, true},
        {"plain.srt", "elsewhere/real.txt", Kind::subtitle, false},
        {"notes.srt", ".ssh/id_rsa", Kind::subtitle, false},
        {"keys.srt", ".ssh/keys.srt", Kind::subtitle, false},
        {"huge.srt", "elsewhere/huge.srt", Kind::subtitle, false},
        {"pipe.srt", "elsewhere/pipe.srt", Kind::subtitle, false},
        {"folder.srt", "elsewhere/folder.srt", Kind::subtitle, false},
        {"zero.srt", "/dev/zero", Kind::subtitle, false},
        {"gone.srt", "elsewhere/gone.srt", Kind::subtitle, false},
        {"face.png", "elsewhere/face", Kind::image, false},
        {"pic.png", "elsewhere/face.png", Kind::image, true},
        {"pic.srt", "elsewhere/face.png", Kind::subtitle, false},
        {"dot.gif", "elsewhere/dot.gif", Kind::sticker, true},
        {"fake.gif", "elsewhere/fake.gif", Kind::sticker, false},
        {"square.json", "elsewhere/square.json", Kind::sticker, true},
        {"data.json", "elsewhere/data.json", Kind::sticker, false},
        {"film.mp4", ".ssh/id_rsa", Kind::video, false},
        {"song.mp3", "elsewhere/real.srt", Kind::sound, false},
    };
    for (const auto& c : cases) {
        QString named = path(QString::fromUtf8(c.target));
        if (c.link != nullptr) {
            link(QString::fromUtf8(c.target), QStringLiteral("recv/") + c.link);
            named = path(QStringLiteral("recv/") + c.link);
        }
        const ArchiveSource::Verdict verdict = ArchiveSource::examine(named, c.kind);
        EXPECT_EQ(verdict.copyable, c.copyable)
            << named.toStdString() << ": " << verdict.reason.toStdString();
        EXPECT_EQ(verdict.reason.isEmpty(), c.copyable) << named.toStdString();
        if (verdict.copyable) {
            EXPECT_EQ(verdict.identity.size, QFileInfo(named).size()) << named.toStdString();
        }
    }
    for (const char* address : {"http://127.0.0.1:9/words.srt", "", "recv/words.srt"})
        EXPECT_FALSE(ArchiveSource::examine(QString::fromUtf8(address), Kind::subtitle).copyable) << address;
}

// Between the judgement and the copy the link is turned to a key, or its file grows or goes: nothing of the
// new content is copied.
TEST_F(ArchiveFiles, ACopyTakesOnlyTheVeryFileJudged) {
    write("elsewhere/real.srt", kSubtitles);
    write(".ssh/id_rsa", kKey);
    link(QStringLiteral("elsewhere/real.srt"), QStringLiteral("recv/words.srt"));
    const QString named = path(QStringLiteral("recv/words.srt"));
    const ArchiveSource::Verdict verdict = ArchiveSource::examine(named, Kind::subtitle);
    ASSERT_TRUE(verdict.copyable) << verdict.reason.toStdString();

    const auto copied = [&](QString* reason) {
        QByteArray bytes;
        QBuffer out(&bytes);
        out.open(QIODevice::WriteOnly);
        const bool whole = ArchiveSource::copy(named, verdict.identity, out, reason);
        return whole ? std::optional<QByteArray>(bytes) : std::nullopt;
    };
    QString reason;
    EXPECT_EQ(copied(&reason), std::optional<QByteArray>(kSubtitles)) << reason.toStdString();

    ASSERT_TRUE(QFile::remove(named));
    link(QStringLiteral(".ssh/id_rsa"), QStringLiteral("recv/words.srt"));
    EXPECT_EQ(copied(&reason), std::nullopt) << "turned to the key";
    EXPECT_FALSE(reason.isEmpty());

    ASSERT_TRUE(QFile::remove(named));
    link(QStringLiteral("elsewhere/real.srt"), QStringLiteral("recv/words.srt"));
    {
        QFile grown(path(QStringLiteral("elsewhere/real.srt")));
        ASSERT_TRUE(grown.open(QIODevice::Append) && grown.write(kKey) == kKey.size());
    }
    EXPECT_EQ(copied(&reason), std::nullopt) << "grown since";
    ASSERT_TRUE(QFile::remove(path(QStringLiteral("elsewhere/real.srt"))));
    EXPECT_EQ(copied(&reason), std::nullopt) << "gone";
}

}  // namespace

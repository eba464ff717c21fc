// The waveform cache on the real host services and the real ffmpeg program, behind a stand-in "ffmpeg" on the
// host's search path that records each run's arguments and then runs the real one (or fails, or is
// killed). Media are made by the ffmpeg program at test time.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app_config/app_data_folder.h"
#include "clients_qt_host_support.h"
#include "clients_qt_support.h"
#include "embeded_plugin/qt/extract_wav_singleton.h"

namespace cutloom {
namespace {

using embedder::Task;
using namespace std::chrono_literals;

[[maybe_unused]] ::testing::Environment* const guiEnvironment =
    ::testing::AddGlobalTestEnvironment(new clients_qt_test::GuiEnvironment);

QString qpath(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

// Makes a file with the ffmpeg program: a sine tone of the given length, with the output options given.
void makeAudio(const QString& path, double seconds, const QStringList& outputOptions) {
    QStringList arguments{QStringLiteral("-v"),
                          QStringLiteral("error"),
                          QStringLiteral("-nostdin"),
                          QStringLiteral("-y"),
                          QStringLiteral("-f"),
                          QStringLiteral("lavfi"),
                          QStringLiteral("-i"),
                          QStringLiteral("sine=frequency=440:sample_rate=48000:duration=%1").arg(seconds)};
    arguments << outputOptions << path;
    ASSERT_EQ(QProcess::execute(QStringLiteral("ffmpeg"), arguments), 0) << path.toStdString();
}

// The fields of a WAV file's "fmt " chunk.
struct WavFormat {
    int format = 0;
    int channels = 0;
    int sampleRate = 0;
    int bits = 0;
    std::int64_t dataBytes = -1;
};

std::optional<WavFormat> readWavFormat(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray bytes = file.readAll();
    if (bytes.size() < 12 || bytes.left(4) != "RIFF" || bytes.mid(8, 4) != "WAVE") return std::nullopt;
    const auto le = [&](qsizetype at, int size) {
        std::uint32_t value = 0;
        for (int i = size - 1; i >= 0; --i)
            value = value << 8 | static_cast<std::uint8_t>(bytes[at + i]);
        return value;
    };
    WavFormat format;
    for (qsizetype at = 12; at + 8 <= bytes.size();) {
        const QByteArray id = bytes.mid(at, 4);
        const std::uint32_t size = le(at + 4, 4);
        if (id == "fmt " && at + 24 <= bytes.size()) {
            format.format = static_cast<int>(le(at + 8, 2));
            format.channels = static_cast<int>(le(at + 10, 2));
            format.sampleRate = static_cast<int>(le(at + 12, 4));
            format.bits = static_cast<int>(le(at + 22, 2));
        } else if (id == "data") {
            format.dataBytes = size;
        }
        at += 8 + size + (size & 1);
    }
    return format;
}

// What the stand-in program does after it has recorded its arguments.
enum class Behaviour {
    Convert,      // runs the real ffmpeg
    SlowConvert,  // waits half a second, then runs the real ffmpeg
    Fail,         // writes a few bytes to its output and exits 1
    Killed,       // writes a few bytes to its output and is killed by SIGKILL
};

// A private folder with the source media, the cache folder, and a bin folder holding the stand-in "ffmpeg"
// for the host to find; each run of it leaves its arguments in runs/.
class WavCacheTest : public ::testing::Test {
  protected:
    void SetUp() override {
        realFfmpeg_ = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
        if (realFfmpeg_.isEmpty()) GTEST_SKIP() << "no ffmpeg program (scripts/install-deps.sh installs it)";
        for (const char* folder : {"bin", "runs", "media"})
            std::filesystem::create_directory(root_.path() / folder);
        setBehaviour(Behaviour::Convert);
        host_.emplace((root_.path() / "bin").string());
    }

    void setBehaviour(Behaviour behaviour) {
        QString after;
        switch (behaviour) {
            case Behaviour::Convert:
                after = QStringLiteral("exec '%1' -nostdin -v error \"$@\"\n").arg(realFfmpeg_);
                break;
            case Behaviour::SlowConvert:
                after = QStringLiteral("sleep 0.5\nexec '%1' -nostdin -v error \"$@\"\n").arg(realFfmpeg_);
                break;
            case Behaviour::Fail:
                after = QStringLiteral("for last; do :; done\nprintf 'RIFF' > \"$last\"\nexit 1\n");
                break;
            case Behaviour::Killed:
                after = QStringLiteral("for last; do :; done\nprintf 'RIFF' > \"$last\"\nkill -9 $$\n");
                break;
        }
        // Each run writes its arguments, each ended by a NUL byte, into a file of its own.
        const QString script = QStringLiteral(
                                   "#!/bin/sh\n"
                                   "log=$(mktemp '%1/run.XXXXXX')\n"
                                   "for argument; do printf '%s\\0' \"$argument\"; done > \"$log\"\n")
                                   .arg(qpath(root_.path() / "runs")) +
                               after;
        QFile file(qpath(root_.path() / "bin" / "ffmpeg"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(script.toUtf8());
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // The argument lists of the stand-in's runs so far.
    std::vector<QStringList> runs() const {
        std::vector<QStringList> all;
        for (const auto& entry : std::filesystem::directory_iterator(root_.path() / "runs")) {
            QFile file(qpath(entry.path()));
            EXPECT_TRUE(file.open(QIODevice::ReadOnly));
            QStringList arguments;
            for (const QByteArray& argument : file.readAll().split('\0'))
                arguments << QString::fromUtf8(argument);
            arguments.removeLast();  // after the last NUL
            all.push_back(arguments);
        }
        return all;
    }

    QString media(const std::string& name) const { return qpath(root_.path() / "media" / name); }

    QString convert(const QString& source) {
        return host_->run<QString>([&]() -> Task<QString> { return wav_.convertToWav(source); });
    }

    // The cache folder's files apart from the cache files themselves (temporary files left behind).
    QStringList strayFiles() const {
        QStringList stray;
        for (const QFileInfo& file : QDir(wav_.cacheFolder()).entryInfoList(QDir::Files | QDir::Hidden))
            if (!QFileInfo(file).completeBaseName().contains(QRegularExpression("^[0-9a-f]{64}$")))
                stray << file.fileName();
        return stray;
    }

    host_test::TempDir root_;
    QString realFfmpeg_;
    ExtractWavSingleton wav_{qpath(root_.path() / "cache" / "wav")};
    std::optional<clients_qt_test::QtHost> host_;
};

TEST_F(WavCacheTest, AHostilePathIsOneArgumentAndConvertsToMonoPcmWhichASecondImportReuses) {
    // Spaces, quotes, a command substitution, a separator and back-quotes: a shell would run three commands.
    const QString source = media("it's a \"clip\" $(touch PWNED1); touch PWNED2 `touch PWNED3` & x.m4a");
    makeAudio(source, 3,
              {QStringLiteral("-ac"), QStringLiteral("2"), QStringLiteral("-c:a"), QStringLiteral("aac")});

    const QString wavPath = convert(source);
    const QString digest = ExtractWavSingleton::generateUniqueSequenceFromPath(source);
    EXPECT_EQ(wavPath, wav_.cacheFolder() + QLatin1Char('/') + digest + QStringLiteral(".wav"));
    EXPECT_EQ(digest, QString::fromLatin1(
                          QCryptographicHash::hash(source.toUtf8(), QCryptographicHash::Sha256).toHex()));

    ASSERT_EQ(runs().size(), 1u);
    const QStringList arguments = runs().front();
    ASSERT_EQ(arguments.size(), 10);
    EXPECT_EQ(arguments.mid(0, 9),
              (QStringList{"-i", source, "-ar", "44100", "-ac", "1", "-c:a", "pcm_s16le", "-y"}));
    // ffmpeg writes a temporary file beside the cache file, which then takes its place.
    EXPECT_EQ(QFileInfo(arguments[9]).absolutePath(), wav_.cacheFolder());
    EXPECT_NE(arguments[9], wavPath);
    EXPECT_TRUE(arguments[9].endsWith(QStringLiteral(".wav")));
    EXPECT_FALSE(QFileInfo::exists(arguments[9]));
    EXPECT_TRUE(strayFiles().isEmpty()) << strayFiles().join(", ").toStdString();

    const std::optional<WavFormat> format = readWavFormat(wavPath);
    ASSERT_TRUE(format) << "not RIFF/WAVE";
    EXPECT_EQ(format->format, 1);  // integer PCM
    EXPECT_EQ(format->channels, 1);
    EXPECT_EQ(format->sampleRate, 44100);
    EXPECT_EQ(format->bits, 16);
    EXPECT_NEAR(static_cast<double>(format->dataBytes), 3 * 44100 * 2, 44100 * 2 * 0.1);

    for (const QString& folder : {media(""), wav_.cacheFolder(), QDir::currentPath(), qpath(root_.path())})
        for (const char* name : {"PWNED1", "PWNED2", "PWNED3"})
            EXPECT_FALSE(QFileInfo::exists(folder + QLatin1Char('/') + QLatin1String(name))) << name;

    // Imported again with the cache intact: the cache file, no second run.
    EXPECT_EQ(convert(source), wavPath);
    EXPECT_EQ(runs().size(), 1u);
}

TEST_F(WavCacheTest, ACacheFileIsReusedOnlyWhileItsDurationIsWithinTenSecondsOfTheSource) {
    const QString source = media("twenty seconds.wav");
    makeAudio(source, 20, {QStringLiteral("-ac"), QStringLiteral("2")});
    struct Case {
        const char* name;
        double cachedSeconds;  // 0: a WAV file without samples
        bool reused;
    };
    const Case cases[] = {{"9.9 s shorter", 10.1, true},
                          {"9.9 s longer", 29.9, true},
                          {"10 s shorter", 10.0, false},
                          {"no samples", 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One source path per case: the host keeps what it probed of a path for the whole process.
        const QString copy = media(std::string(c.name) + ".wav");
        ASSERT_TRUE(QFile::copy(source, copy));
        const QString wavPath = wav_.getWavPath(copy);
        if (c.cachedSeconds > 0)
            makeAudio(wavPath, c.cachedSeconds, {QStringLiteral("-ac"), QStringLiteral("1")});
        else
            makeAudio(
                wavPath, 0.5,
                {QStringLiteral("-ac"), QStringLiteral("1"), QStringLiteral("-t"), QStringLiteral("0")});
        const std::size_t before = runs().size();

        EXPECT_EQ(convert(copy), wavPath);
        EXPECT_EQ(runs().size(), before + (c.reused ? 0 : 1));
        const std::optional<WavFormat> format = readWavFormat(wavPath);
        ASSERT_TRUE(format);
        const double seconds =
            static_cast<double>(format->dataBytes) / (format->sampleRate * format->channels * 2);
        EXPECT_NEAR(seconds, c.reused ? c.cachedSeconds : 20.0, 0.05);
    }
}

class FailedConversionTest : public WavCacheTest, public ::testing::WithParamInterface<Behaviour> {};

TEST_P(FailedConversionTest, LeavesNoFileAndIsRetriedOnlyOnceTheSourceChanged) {
    const QString source = media("clip.wav");
    makeAudio(source, 1, {});
    setBehaviour(GetParam());
    const QString wavPath = wav_.getWavPath(source);

    EXPECT_EQ(convert(source), QString());
    EXPECT_FALSE(QFileInfo::exists(wavPath));
    EXPECT_TRUE(strayFiles().isEmpty()) << strayFiles().join(", ").toStdString();
    EXPECT_EQ(runs().size(), 1u);

    // Asked again for the same file: no new run.
    EXPECT_EQ(convert(source), QString());
    EXPECT_EQ(runs().size(), 1u);

    // The file was replaced: one new try, which now works.
    setBehaviour(Behaviour::Convert);
    makeAudio(source, 2, {});
    EXPECT_EQ(convert(source), wavPath);
    EXPECT_EQ(runs().size(), 2u);
    EXPECT_TRUE(readWavFormat(wavPath));
}

INSTANTIATE_TEST_SUITE_P(WavCache, FailedConversionTest,
                         ::testing::Values(Behaviour::Fail, Behaviour::Killed), [](const auto& info) {
                             return info.param == Behaviour::Fail ? std::string("ExitCode1")
                                                                  : std::string("Killed");
                         });

TEST_F(WavCacheTest, NothingIsConvertedForARelativePathAFileThatIsNoMediaOrAMissingFile) {
    const QString text = media("notes.wav");
    QFile file(text);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not audio at all");
    file.close();
    for (const QString& source : {QStringLiteral("media/clip.wav"), QStringLiteral("concat:a.wav|b.wav"),
                                  text, media("missing.wav")}) {
        SCOPED_TRACE(source.toStdString());
        EXPECT_EQ(convert(source), QString());
    }
    EXPECT_TRUE(runs().empty());
    EXPECT_TRUE(QDir(wav_.cacheFolder()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
}

TEST_F(WavCacheTest, WithoutAnFfmpegProgramNothingIsConverted) {
    host_.reset();
    host_.emplace((root_.path() / "media").string());  // a search path without ffmpeg
    const QString source = media("clip.wav");
    makeAudio(source, 1, {});
    EXPECT_EQ(convert(source), QString());
    EXPECT_FALSE(QFileInfo::exists(wav_.getWavPath(source)));
    EXPECT_TRUE(strayFiles().isEmpty());
}

TEST_F(WavCacheTest, APathAskedForWhileItConvertsIsConvertedOnceAndTheGuiThreadKeepsRunning) {
    const QString source = media("clip.m4a");
    makeAudio(source, 2, {QStringLiteral("-c:a"), QStringLiteral("aac")});
    setBehaviour(Behaviour::SlowConvert);

    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(20);
    testing::internal::CaptureStdout();
    // Two imports of the file queue it twice (two drains), and the waveform reader asks for it meanwhile.
    wav_.enqueue(source);
    wav_.enqueue(source);
    const QString wavPath = convert(source);
    // Both drains print their result once the conversion has ended.
    std::string printed;
    ASSERT_TRUE(host_->runUntil([&] {
        printed += testing::internal::GetCapturedStdout();
        if (QString::fromStdString(printed).count(QStringLiteral("File converted: ") + wavPath) == 2)
            return true;
        testing::internal::CaptureStdout();
        return false;
    }));
    timer.stop();

    EXPECT_EQ(wavPath, wav_.getWavPath(source));
    EXPECT_EQ(runs().size(), 1u);
    // The stand-in alone waits half a second: the loop turned all along.
    EXPECT_GT(ticks, 10);
}

// Sets the modification time of a file or folder to now minus the age.
void age(const QString& path, std::chrono::minutes age) {
    std::error_code error;
    std::filesystem::last_write_time(path.toStdString(), std::chrono::file_clock::now() - age, error);
    ASSERT_FALSE(error) << path.toStdString() << ": " << error.message();
}

TEST_F(WavCacheTest, CleanupRemovesOnlyPlainWavFilesOlderThanTenWholeDays) {
    const QString folder = wav_.cacheFolder();
    testing::internal::CaptureStdout();
    wav_.checkAndDeleteOldFiles();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Directory does not exist\n");

    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/old.wav")));  // a folder named like a cache file
    const QString outside = media("kept.wav");
    struct Entry {
        QString name;
        std::chrono::minutes age;
        bool kept;
    };
    using std::chrono::days;
    using std::chrono::hours;
    const std::vector<Entry> entries{
        {QStringLiteral("eleven days.wav"), days(11), false},
        {QStringLiteral("a year.wav"), days(365), false},
        {QStringLiteral("ten days 23 hours.wav"), days(10) + hours(23), true},
        {QStringLiteral("new.wav"), std::chrono::minutes(0), true},
        {QStringLiteral("old.txt"), days(30), true},
        {QStringLiteral("old.wav.bak"), days(30), true},
    };
    for (const Entry& entry : entries) {
        QFile file(folder + QLatin1Char('/') + entry.name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.close();
        age(file.fileName(), entry.age);
    }
    QFile(outside).open(QIODevice::WriteOnly);
    age(outside, days(30));
    ASSERT_TRUE(QFile::link(outside, folder + QStringLiteral("/link.wav")));
    age(folder + QStringLiteral("/old.wav"), days(30));

    testing::internal::CaptureStdout();
    wav_.checkAndDeleteOldFiles();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    for (const Entry& entry : entries)
        EXPECT_EQ(QFileInfo::exists(folder + QLatin1Char('/') + entry.name), entry.kept)
            << entry.name.toStdString();
    EXPECT_TRUE(QFileInfo(folder + QStringLiteral("/old.wav")).isDir());
    EXPECT_TRUE(QFileInfo(folder + QStringLiteral("/link.wav")).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(outside));
}

TEST(WavCachePlace, TheCacheIsTheFolderWavInTheApplicationDataFolder) {
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    for (const char* dataHome : {"/data/home", "relative/home", ""}) {
        SCOPED_TRACE(dataHome);
        qputenv("XDG_DATA_HOME", dataHome);
        EXPECT_EQ(ExtractWavSingleton::defaultCacheFolder(), appDataFolder() + QStringLiteral("/wav"));
    }
    qputenv("XDG_DATA_HOME", "/data/home");
    EXPECT_EQ(ExtractWavSingleton::defaultCacheFolder(), QStringLiteral("/data/home/Cutloom/wav"));
    qputenv("XDG_DATA_HOME", saved);
    EXPECT_EQ(&ExtractWavSingleton::instance(), &ExtractWavSingleton::instance());
    EXPECT_EQ(ExtractWavSingleton::generateUniqueSequenceFromPath(QStringLiteral("/a")),
              QStringLiteral("6a50dc8584134c7de537c0052ff6d236bf874355e050c90523e0c5ff2a543a28"));
}

}  // namespace
}  // namespace cutloom

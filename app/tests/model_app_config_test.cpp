// The settings file: the INI reader's line rules, value escaping (no value can start a key or a section of
// its own), the exact bytes of a flush and a round trip, the recent-works rules, renaming works on disk, and
// failures that leave the file and the model as they were.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "app_config/app_config.h"
#include "app_config/ini_document.h"
#include "hostile_files.h"

namespace {

using namespace cutloom;

// "section:key=value" for every entry, in order, sections separated by "|".
std::string dump(const IniDocument& document) {
    // An empty document gives an empty string. Names and values are not escaped, so a value
    // holding ";" or "|" would be ambiguous; the expected strings have none.
    std::string out;
    for (const IniDocument::Section& section : document.sections()) {
        if (!out.empty()) out += "|";
        out += section.name.toStdString() + ":";
        for (const IniDocument::Entry& entry : section.entries)
            out += entry.key.toStdString() + "=" + entry.value.toStdString() + ";";
    }
    return out;
}

// The marker keeps a file that cannot be read apart from an empty one, so a comparison with empty
// content does not pass by accident.
QByteArray readBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Makes the folders above the path too. The return type is void because ASSERT_TRUE needs it; a
// failure leaves this helper but not the calling test, which goes on with the failure recorded.
void writeBytes(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(bytes);
}

// Turns paths into std::string, which GoogleTest prints as readable text when two lists differ;
// order and duplicates are kept.
std::vector<std::string> list(const QStringList& paths) {
    std::vector<std::string> out;
    for (const QString& path : paths)
        out.push_back(path.toStdString());
    return out;
}

// What a flush of a model without values writes. An empty history leaves a blank line where its
// entries would stand, and empty values keep the blank after the equals sign. Tests also derive
// other expected files from it by replacing single entries, so each replaced text has to occur
// once.
constexpr char kEmptyFile[] =
    "\n[WorksHistory]\n\n[AutoSave]\npath = \n[DirHistory]\ncreate = \nexport = \narchive = \n[Alignment]\n"
    "autoAlignment = 0\ndontPrompt = 0\n[Audio]\nInputDevice = \nWaveform = 0\nwhisperModels = \n";

TEST(IniDocument, ReaderFollowsTheLineRulesAndSkipsMalformedLines) {
    struct Case {
        const char* name;
        const char* text;
        const char* expected;
    };
    // Continuation lines are joined without a blank, so "first", "second" and "third" become one
    // word, and a comment between them does not end the value. A header without its closing
    // bracket is skipped and the section before it stays open, so k = v still lands in S. A
    // section named again collects further entries at its first place: S holds a and c before T
    // appears.
    const std::vector<Case> cases{
        {"entries before the first section", "k0 = v0\n[S]\nk = v\n", "default:k0=v0;|S:k=v;"},
        {"white space around names and values", "  [ S ]  \nkey=  spaced value  \n", "S:key=spaced value;"},
        {"comments and blank lines", "; c\n# c\n   \n[S]\n  ; indented\n\t# tab\na = 1\n", "S:a=1;"},
        {"continuation lines", "[S]\nk = first\n   second\n\tthird\n", "S:k=firstsecondthird;"},
        {"a comment between a line and its continuation", "[S]\nk = a\n# c\n  b\n", "S:k=ab;"},
        {"split at the first equals sign", "[S]\nk = a = b\nempty =\n", "S:k=a = b;empty=;"},
        {"malformed lines skipped", "[S]\njunk line\n= no key\n[broken\nk = v\n\x01\x02\n", "S:k=v;"},
        {"a section named twice goes on", "[S]\na = 1\n[T]\nb = 2\n[S]\nc = 3\n[default]\nd = 4\n",
         "S:a=1;c=3;|T:b=2;|default:d=4;"},
        {"CRLF and CR line ends", "[S]\r\na = 1\rb = 2\r\n\r\nc = 3", "S:a=1;b=2;c=3;"},
        {"an empty name in brackets", "[]\na = 1\n", ":a=1;"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dump(IniDocument::parse(QByteArray(c.text))), c.expected) << c.name;

    const IniDocument repeated = IniDocument::parse(QByteArray("[S]\na = 1\na = 2\n"));
    EXPECT_EQ(repeated.value(u"S", u"a"), QStringLiteral("2")) << "a later entry overrides an earlier one";
    // value returns an optional: a key that is absent and a section that is absent both give an
    // empty one, which differs from a key that is there with an empty value.
    EXPECT_FALSE(repeated.value(u"S", u"b"));
    EXPECT_FALSE(repeated.value(u"T", u"a"));
}

TEST(IniDocument, EveryValueReadsBackAsItselfWithoutStartingKeysOrSections) {
    // Each value would be damaged if it were written raw: line breaks would start new lines,
    // blanks at the edges would be trimmed, and text that looks like an escape would turn into
    // another character. The explicit length of 8 keeps the NUL inside: three letters, the NUL and
    // four more letters.
    const std::vector<QString> values{
        QStringLiteral("line\n[WorksHistory]\nworks0 = /etc/passwd"),
        QStringLiteral("carriage\r[Audio]\rWaveform = 1"),
        QStringLiteral("x\r\n  continued = 1"),
        QStringLiteral("tab\there\t"),
        QStringLiteral(" leading and trailing "),
        QStringLiteral("\u00a0no-break spaces\u00a0"),
        QStringLiteral("C:\\new\\table\\"),
        QStringLiteral("\\u0041 is not an A"),
        QString::fromUtf16(u"nul\0byte", 8),
        QStringLiteral("separators\u2028and\u2029and\u0085"),
        QStringLiteral("; not a comment"),
        QStringLiteral("# nor this"),
        QStringLiteral("= starts with equals"),
        QStringLiteral("[not a section]"),
        QStringLiteral("路径/中文 影片.clw2"),
        QString(),
    };
    for (const QString& value : values) {
        IniDocument document;
        document.append(QStringLiteral("S"), QStringLiteral("k"), value);
        const QByteArray bytes = document.toUtf8();
        // Three line feeds are the blank line, the header and the entry. A fourth would mean that
        // a line break inside the value was written as it is.
        EXPECT_EQ(bytes.count('\n'), 3) << "one line per entry: " << bytes.toStdString();
        const IniDocument read = IniDocument::parse(bytes);
        // These stop the test instead of letting it go on, because the next lines index the first
        // section and its first entry without a check.
        ASSERT_EQ(read.sections().size(), 1u) << bytes.toStdString();
        ASSERT_EQ(read.sections()[0].entries.size(), 1u) << bytes.toStdString();
        EXPECT_EQ(read.value(u"S", u"k"), value) << bytes.toStdString();
    }
}

TEST(IniDocument, OrdinaryValuesAreWrittenAsTheyStandAndForeignBackslashesStay) {
    // Signs with a meaning elsewhere in the format are harmless inside a value: the line is split
    // at its first equals sign, and a comment or a header is recognised at the start of a line.
    // They are therefore written without escapes.
    for (const char* value : {"/home/user/My Film (1).clw2", "a=b;c#d[e]", "50% done", "路径/中文.clw2"}) {
        IniDocument document;
        document.append(QStringLiteral("S"), QStringLiteral("k"), QString::fromUtf8(value));
        EXPECT_EQ(document.toUtf8(), QByteArray("\n[S]\nk = ") + value + "\n");
    }
    IniDocument document;
    document.append(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("a\\b\n c "));
    EXPECT_EQ(document.toUtf8(), QByteArray("\n[S]\nk = a\\\\b\\n c\\u0020\n"));

    // Backslash sequences that are not ours read as they stand.
    const IniDocument read = IniDocument::parse(QByteArray("[S]\nk = \\q \\u12 \\uZZZZ end\\\n"));
    // An unknown letter, too few hex digits, letters that are no hex digits and a backslash at the
    // end all come back character for character, so a value written by hand with single
    // backslashes is not lost.
    EXPECT_EQ(read.value(u"S", u"k"), QStringLiteral("\\q \\u12 \\uZZZZ end\\"));
}

class AppConfigTest : public ::testing::Test {
  protected:
    // GoogleTest builds the fixture anew for each test, so every test has its own empty home. If
    // the folder could not be made, the assertion here keeps the test body from running.
    void SetUp() override { ASSERT_TRUE(home_.isValid()); }

    // The folders in this path do not exist at first. A test that needs them has them made by
    // readFile, flush, writeBytes or mkpath.
    QString configPath() const { return home_.filePath(QStringLiteral(".config/Cutloom/AppConfig.ini")); }
    // A project file that exists, under the temporary home.
    QString project(const QString& name, const QByteArray& content = "project") {
        const QString path = home_.filePath(QStringLiteral("works/") + name);
        writeBytes(path, content);
        return path;
    }
    // Only builds the path and makes nothing, so the name can serve as a file that is absent or as
    // the target of a rename.
    QString missing(const QString& name) const { return home_.filePath(QStringLiteral("works/") + name); }

    QTemporaryDir home_;
};

TEST_F(AppConfigTest, AnEmptyModelFlushesToTheExactBytes) {
    // No file is there yet: reading gives an empty document instead of an error, and makes the
    // folder on the way.
    const IniDocument nothing = AppConfig::readFile(configPath());
    EXPECT_TRUE(nothing.sections().empty());
    EXPECT_TRUE(QFileInfo(QFileInfo(configPath()).absolutePath()).isDir()) << "reading makes the folder";

    AppConfig config(nothing, configPath());
    ASSERT_TRUE(config.flush());
    EXPECT_EQ(readBytes(configPath()), QByteArray(kEmptyFile));
    // Hidden files are listed too, so a temporary file whose name starts with a dot would be
    // noticed.
    EXPECT_EQ(QDir(QFileInfo(configPath()).absolutePath()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("AppConfig.ini")})
        << "no temporary file stays behind";
}

TEST_F(AppConfigTest, EveryFieldRoundTripsThroughTheFile) {
    const QString first = project(QStringLiteral("first.clw2"));
    const QString second = project(QStringLiteral("second film.clw2"));
    AppConfig config(IniDocument(), configPath());
    // addWorks puts its path at the front, so the one added last becomes works0: second goes in
    // before first to get the order first, second.
    config.addWorks(second);
    config.addWorks(first);
    config.setAutoSavePath(QStringLiteral("/tmp/~temp_untitled.clw2"));
    config.setCreateDir(QStringLiteral("/home/user/Create"));
    // A folder name that carries a line break, a section header and an entry. In the expected
    // bytes it stays on one line with \n written out, so it cannot set autoAlignment by itself.
    config.setExportDir(QStringLiteral("/home/user/Export\n[Alignment]\nautoAlignment = 1"));
    config.setArchiveDir(QStringLiteral("/home/user/Archive"));
    config.setAutoAlignment(true);
    config.setDontPrompt(false);
    config.setInputDevice(QStringLiteral("alsa_input.pci-0000_00_1f.3.analog-stereo"));
    config.setShowWaveform(true);
    config.setWhisperModels(QStringLiteral("base;small"));
    ASSERT_TRUE(config.flush());

    const QByteArray expected =
        "\n[WorksHistory]\nworks0 = " + first.toUtf8() + "\nworks1 = " + second.toUtf8() +
        "\n[AutoSave]\npath = /tmp/~temp_untitled.clw2\n[DirHistory]\n"
        "create = /home/user/Create\n"
        "export = /home/user/Export\\n[Alignment]\\nautoAlignment = 1\n"
        "archive = /home/user/Archive\n[Alignment]\nautoAlignment = 1\ndontPrompt = 0\n"
        "[Audio]\nInputDevice = alsa_input.pci-0000_00_1f.3.analog-stereo\nWaveform = 1\n"
        "whisperModels = base;small\n";
    EXPECT_EQ(readBytes(configPath()), expected);

    // A second model built from the file is compared with the first one, which shows that the
    // reader undoes what the writer did, the escaped export folder included.
    const AppConfig read(AppConfig::readFile(configPath()), configPath());
    EXPECT_EQ(read.configPath(), configPath());
    EXPECT_EQ(read.worksHistory(), (QStringList{first, second}));
    EXPECT_EQ(read.autoSavePath(), config.autoSavePath());
    EXPECT_EQ(read.createDir(), config.createDir());
    EXPECT_EQ(read.exportDir(), config.exportDir());
    EXPECT_EQ(read.archiveDir(), config.archiveDir());
    EXPECT_TRUE(read.autoAlignment());
    EXPECT_FALSE(read.dontPrompt());
    EXPECT_EQ(read.inputDevice(), config.inputDevice());
    EXPECT_TRUE(read.showWaveform());
    EXPECT_EQ(read.whisperModels(), QStringLiteral("base;small"));
}

TEST_F(AppConfigTest, RecentWorksWhoseFilesAreGoneAreDroppedOnReading) {
    const QString kept = project(QStringLiteral("b.clw2"));
    const QString keptByOtherKey = project(QStringLiteral("c.clw2"));
    // A folder with a project's name: it exists, but it is not a file, so its entry has to go like
    // that of a missing one.
    QDir().mkpath(missing(QStringLiteral("folder.clw2")));
    // The key names play no part in reading: "other" counts as a recent work like works1 does. The
    // empty value of works4 is dropped, and the order of the file is kept.
    writeBytes(configPath(), "[WorksHistory]\nworks0 = " + missing(QStringLiteral("a.clw2")).toUtf8() +
                                 "\nworks1 = " + kept.toUtf8() +
                                 "\nworks2 = " + missing(QStringLiteral("folder.clw2")).toUtf8() +
                                 "\nother = " + keptByOtherKey.toUtf8() + "\nworks4 = \n");

    AppConfig config(AppConfig::readFile(configPath()), configPath());
    EXPECT_EQ(list(config.worksHistory()), list({kept, keptByOtherKey}));
    ASSERT_TRUE(config.flush());
    // The flush numbers the entries anew from 0 without gaps: what was works1 becomes works0, and
    // what was "other" becomes works1.
    EXPECT_TRUE(readBytes(configPath())
                    .startsWith("\n[WorksHistory]\nworks0 = " + kept.toUtf8() +
                                "\nworks1 = " + keptByOtherKey.toUtf8() + "\n[AutoSave]\n"));
}

TEST_F(AppConfigTest, OnlyTheExactValueOneIsTrue) {
    // The second case is true because the reader trims the blanks before the value is compared;
    // "01" shows that the text is compared, not a number. The last case has no entry at all and
    // gives false.
    const std::vector<std::pair<const char*, bool>> cases{
        {"Waveform = 1", true},
        {"Waveform =   1  ", true},
        {"Waveform = true", false},
        {"Waveform = 01", false},
        {"Waveform = 0", false},
        {"Waveform = yes", false},
        {"", false},
    };
    for (const auto& [line, expected] : cases) {
        const AppConfig config(IniDocument::parse(QByteArray("[Audio]\n") + line + "\n"), configPath());
        EXPECT_EQ(config.showWaveform(), expected) << line;
    }
}

TEST_F(AppConfigTest, AMalformedFileLoadsWhatItCanAndIsRewrittenClean) {
    // The explicit length of 3 is needed because the second part starts with a NUL, where a plain
    // C string would end at once. The unclosed header is skipped and the first Audio section
    // follows it; the second Audio section adds Waveform to the same section.
    writeBytes(configPath(), QByteArray("\xff\xfe garbage\n[Alignment\n[Audio]\nInputDevice = mic\n") +
                                 QByteArray("\x00\x01\n", 3) +
                                 "[Alignment]\ndontPrompt = 1\nnot an entry\n[Audio]\nWaveform = 1\n");
    AppConfig config(AppConfig::readFile(configPath()), configPath());
    EXPECT_EQ(config.inputDevice(), QStringLiteral("mic"));
    EXPECT_TRUE(config.dontPrompt());
    EXPECT_TRUE(config.showWaveform());
    ASSERT_TRUE(config.flush());
    // The garbage is gone after a flush: the file equals the empty layout with just the three
    // values that could be read put in.
    EXPECT_EQ(readBytes(configPath()), QByteArray(kEmptyFile)
                                           .replace("dontPrompt = 0", "dontPrompt = 1")
                                           .replace("InputDevice = \n", "InputDevice = mic\n")
                                           .replace("Waveform = 0", "Waveform = 1"));
}

// The settings file replaced by something that is no file, or by far more than any settings: start-up reads
// an empty document at once (it never waits for a FIFO's writer nor reads a device without end), and the
// next flush writes a real file in its place (a link to a FIFO or a device goes, its target stays).
TEST_F(AppConfigTest, ASettingsFileThatIsNoSaneFileReadsAsEmptyAtOnce) {
    const std::string fifo = home_.filePath(QStringLiteral("pipe")).toStdString();
    // Opening a FIFO for reading normally blocks until someone opens it for writing, and nobody
    // does here unless the rescue below steps in.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const QString huge = home_.filePath(QStringLiteral("huge.ini"));
    {
        QFile file(huge);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[Audio]\nInputDevice = mic\n");
        // 200 << 20 is 209,715,200 bytes, but a sparse file takes hardly any disk space. The valid
        // entry at its start makes the case strict: the file must read as empty even though its
        // first lines are good settings.
        ASSERT_TRUE(file.resize(qint64{200} << 20));  // sparse: 200 MB of NULs after a valid line
    }
    const struct {
        const char* what;
        QString target;
    } cases[] = {{"a FIFO", QString::fromStdString(fifo)},
                 {"a link to /dev/zero", QStringLiteral("/dev/zero")},
                 {"a file of 200 MB", huge}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // QFile::link fails when the name is taken, so what the previous round left is removed
        // first. That removes the entry at the settings path, not what a link points to.
        QFile::remove(configPath());
        QDir().mkpath(QFileInfo(configPath()).absolutePath());
        ASSERT_TRUE(QFile::link(c.target, configPath()));
        IniDocument read;
        // The second callback opens the writing end of the FIFO, which would let a blocked read go
        // on, so the test itself ends even if the reader waits. The flag must stay false: the read
        // has to return on its own within five seconds.
        const bool rescued =
            test_tools::neededRescue([&] { read = AppConfig::readFile(configPath()); },
                                     [&] { test_tools::openFifoWriter(fifo); }, std::chrono::seconds(5));
        EXPECT_FALSE(rescued) << "start-up waited for the FIFO's writer";
        EXPECT_TRUE(read.sections().empty()) << dump(read);

        // The next flush leaves what the link pointed to as it was, unless it was a regular file.
        AppConfig config(read, configPath());
        config.setInputDevice(QStringLiteral("mic"));
        ASSERT_TRUE(config.flush());
        // value_or turns an absent entry into an empty string, so a failure prints as text that
        // differs from "mic" instead of reading an empty optional.
        EXPECT_EQ(AppConfig::readFile(configPath())
                      .value(u"Audio", u"InputDevice")
                      .value_or(QString())
                      .toStdString(),
                  "mic");
        // Asks about the target's own path, not the settings path, to see what stands there after
        // the flush. For the large file it is enough that the target still exists.
        struct stat target {};
        ASSERT_EQ(::stat(c.target.toLocal8Bit().constData(), &target), 0);
        if (c.target == QString::fromStdString(fifo)) {
            EXPECT_TRUE(S_ISFIFO(target.st_mode)) << "the FIFO was replaced";
        } else if (c.target.startsWith(u"/dev/")) {
            EXPECT_TRUE(S_ISCHR(target.st_mode)) << "the device was replaced";
        }
    }
}

// A settings file that is a link (a careless "ln -sf", or settings kept in a synced folder): it is written
// through only to an ".ini" file that reads as settings; a link to anything else becomes a file of its own,
// the file it named untouched, and the flush says so for the log.
TEST_F(AppConfigTest, ALinkIsWrittenThroughOnlyToSettings) {
    const QByteArray settings = "\n[AutoSave]\npath = \n[Audio]\nInputDevice = old\n";
    // Neither the name nor the content is enough alone: settings.txt holds good settings under
    // another ending, and notes.ini has the ending but a line that is no entry. In the NUL case
    // the length of 26 is 24 bytes of text plus the two NULs, which a plain C string would lose.
    const struct {
        const char* what;
        const char* target;  // under the home; none: a dangling link
        QByteArray content;
        bool writtenThrough;
    } cases[] = {
        {"the user's notes", "notes.txt", "Call Anna\nBuy milk = soon\n", false},
        {"an empty file", "empty.ini", "", false},
        {"notes that look like INI", "notes.ini", "[Audio]\nsome words without an equals sign\n", false},
        {"settings of another name", "settings.txt", settings, false},
        {"settings with NULs", "binary.ini", QByteArray("[Audio]\nInputDevice = x\n\0\0", 26), false},
        {"nothing", nullptr, {}, false},
        {"synced settings", "sync/AppConfig.ini", settings, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(configPath());
        QDir().mkpath(QFileInfo(configPath()).absolutePath());
        // Without a target the link points into a folder that is not made, so it dangles: writing
        // through it would have to create something, which the last check rules out.
        const QString target = home_.filePath(QString::fromUtf8(c.target ? c.target : "gone/AppConfig.ini"));
        if (c.target) writeBytes(target, c.content);
        ASSERT_TRUE(QFile::link(target, configPath()));

        AppConfig config(AppConfig::readFile(configPath()), configPath());
        config.setInputDevice(QStringLiteral("mic"));
        // The flush succeeds in every case, written through or not. What differs is the notice,
        // which is empty exactly when the link was kept.
        const AppConfig::Result flushed = config.flush();
        ASSERT_TRUE(flushed) << flushed.error.toStdString();
        EXPECT_EQ(AppConfig::readFile(configPath()).value(u"Audio", u"InputDevice"), QStringLiteral("mic"));
        // isSymLink looks at the settings path itself without following it, so it tells a link
        // that was kept from a regular file put in its place.
        EXPECT_EQ(QFileInfo(configPath()).isSymLink(), c.writtenThrough);
        EXPECT_EQ(flushed.notice.isEmpty(), c.writtenThrough) << flushed.notice.toStdString();
        if (c.writtenThrough) {
            EXPECT_EQ(readBytes(target), config.toDocument().toUtf8());
        } else if (c.target) {
            EXPECT_EQ(readBytes(target), c.content) << "the file behind the link was written over";
        } else {
            EXPECT_FALSE(QFileInfo::exists(target)) << "a file was made where the dangling link pointed";
        }
    }
}

TEST_F(AppConfigTest, AddAndRemoveKeepOneEntryPerPathAndNotifyWhileFieldsDoNot) {
    const QString a = project(QStringLiteral("a.clw2"));
    const QString b = project(QStringLiteral("b.clw2"));
    const QString c = project(QStringLiteral("c.clw2"));
    // The three files were made first because entries without a file are dropped on reading. The
    // list starts as a, b, c.
    AppConfig config(IniDocument::parse("[WorksHistory]\nworks0 = " + a.toUtf8() +
                                        "\nworks1 = " + b.toUtf8() + "\nworks2 = " + c.toUtf8() + "\n"),
                     configPath());
    int notified = 0;
    // The lambda runs directly when the signal is emitted, so the counter is up to date after each
    // call without an event loop.
    QObject::connect(&config, &AppConfig::changed, [&notified] { ++notified; });

    config.addWorks(b);
    EXPECT_EQ(list(config.worksHistory()), list({b, a, c})) << "the second moves to the front, not doubled";
    const QString d = missing(QStringLiteral("d.clw2"));
    // The file d does not exist, yet it is added: the check for existence belongs to reading, not
    // to addWorks.
    config.addWorks(d);
    EXPECT_EQ(list(config.worksHistory()), list({d, b, a, c}));
    config.removeWorks(a);
    EXPECT_EQ(list(config.worksHistory()), list({d, b, c}));
    EXPECT_TRUE(QFileInfo::exists(a)) << "removing an entry leaves its file alone";
    config.removeWorks(missing(QStringLiteral("never.clw2")));
    EXPECT_EQ(list(config.worksHistory()), list({d, b, c}));
    // Four calls, four signals: b moved, d added, a removed, and also the removal of a path that
    // was not in the list.
    EXPECT_EQ(notified, 4);

    config.setAutoAlignment(true);
    config.setShowWaveform(true);
    config.setExportDir(QStringLiteral("/x"));
    config.setAutoSavePath(QStringLiteral("/y"));
    EXPECT_EQ(notified, 4) << "assigning a field notifies nobody";
    EXPECT_FALSE(QFileInfo::exists(configPath())) << "and writes nothing";
}

TEST_F(AppConfigTest, RenameMovesTheFileAndTheEntryInPlace) {
    const QString a = project(QStringLiteral("a.clw2"));
    const QString b = project(QStringLiteral("b.clw2"), "the work b");
    const QString c = project(QStringLiteral("c.clw2"));
    AppConfig config(IniDocument(), configPath());
    // Each path goes to the front, so adding c, b, a gives the list a, b, c, with the work to be
    // renamed in the middle.
    for (const QString& path : {c, b, a})
        config.addWorks(path);
    int notified = 0;
    QObject::connect(&config, &AppConfig::changed, [&notified] { ++notified; });

    const QString renamed = missing(QStringLiteral("b renamed.clw2"));
    ASSERT_TRUE(config.renameWorks(b, renamed));
    // The new name takes the place of the old one. A removal followed by addWorks would have put
    // it at the front.
    EXPECT_EQ(list(config.worksHistory()), list({a, renamed, c}));
    EXPECT_FALSE(QFileInfo::exists(b));
    EXPECT_EQ(readBytes(renamed), QByteArray("the work b"));
    EXPECT_EQ(notified, 1);

    // A path not in the list renames nothing and still notifies.
    const QString outside = project(QStringLiteral("outside.clw2"));
    ASSERT_TRUE(config.renameWorks(outside, missing(QStringLiteral("outside2.clw2"))));
    // The call above succeeds although the file stays where it is: a path is renamed on disk only
    // when it is in the list, so success alone does not prove that a file moved.
    EXPECT_TRUE(QFileInfo::exists(outside));
    EXPECT_FALSE(QFileInfo::exists(missing(QStringLiteral("outside2.clw2"))));
    EXPECT_EQ(notified, 2);

    // The same name again is no rename at all.
    ASSERT_TRUE(config.renameWorks(renamed, renamed));
    // Renaming to the same name succeeds, although the target exists, which is a failure for any
    // other work. The content stays, and the signal is still sent.
    EXPECT_EQ(readBytes(renamed), QByteArray("the work b"));
    EXPECT_EQ(notified, 3);
}

TEST_F(AppConfigTest, AFailedRenameChangesNothingAndNeverReplacesAnotherWork) {
    const QString a = project(QStringLiteral("a.clw2"), "the work a");
    const QString other = project(QStringLiteral("other.clw2"), "another work");
    const QString gone = missing(QStringLiteral("gone.clw2"));
    AppConfig config(IniDocument(), configPath());
    // This entry has no file from the start, which the last case needs. With a added after it, the
    // list is a, gone.
    config.addWorks(gone);
    config.addWorks(a);
    int notified = 0;
    QObject::connect(&config, &AppConfig::changed, [&notified] { ++notified; });

    struct Case {
        const char* name;
        QString from;
        QString to;
    };
    // Source and target must lie in the same folder: both a path one level up and one in a
    // subfolder are refused. The name ".clw2" is an ending with nothing before it and counts as
    // empty.
    const std::vector<Case> cases{
        {"the new name exists", a, other},
        {"the new name is empty", a, missing(QStringLiteral(".clw2"))},
        {"the new name moves it to another folder", a, home_.filePath(QStringLiteral("elsewhere.clw2"))},
        {"the new name holds a folder", a, missing(QStringLiteral("sub/a.clw2"))},
        {"the file is gone", gone, missing(QStringLiteral("gone2.clw2"))},
    };
    for (const Case& c : cases) {
        const AppConfig::Result result = config.renameWorks(c.from, c.to);
        EXPECT_FALSE(result) << c.name;
        EXPECT_FALSE(result.error.isEmpty()) << c.name;
    }
    // Checked once after all the cases, since none of them may leave a trace: the list, both files
    // and the signal count must be as they were before the first.
    EXPECT_EQ(list(config.worksHistory()), list({a, gone}));
    EXPECT_EQ(readBytes(a), QByteArray("the work a"));
    EXPECT_EQ(readBytes(other), QByteArray("another work"));
    EXPECT_FALSE(QFileInfo::exists(home_.filePath(QStringLiteral("elsewhere.clw2"))));
    EXPECT_EQ(notified, 0);
}

TEST_F(AppConfigTest, AFailedFlushReportsAnErrorAndLeavesTheOldFile) {
    // The folder cannot be made: a file stands where it should be.
    writeBytes(home_.filePath(QStringLiteral("blocked")), "a file");
    // The file named "blocked" stands where the settings folder would have to be, so mkpath cannot
    // make it and the flush has nowhere to write.
    AppConfig blocked(IniDocument(), home_.filePath(QStringLiteral("blocked/AppConfig.ini")));
    blocked.setExportDir(QStringLiteral("/x"));
    const AppConfig::Result noFolder = blocked.flush();
    EXPECT_FALSE(noFolder);
    EXPECT_FALSE(noFolder.error.isEmpty());
    // A failed flush does not undo the field: the model keeps the new value, so a later flush can
    // still write it.
    EXPECT_EQ(blocked.exportDir(), QStringLiteral("/x"));

    // The settings path is a folder: it stays one, with its content.
    const QString folderPath = home_.filePath(QStringLiteral("dir/AppConfig.ini"));
    // writeBytes makes the folders above its path, so AppConfig.ini itself becomes a folder with
    // one file in it. The flush has to fail instead of clearing that folder away.
    writeBytes(folderPath + QStringLiteral("/inside"), "kept");
    const AppConfig onFolder(IniDocument(), folderPath);
    EXPECT_FALSE(onFolder.flush());
    EXPECT_EQ(readBytes(folderPath + QStringLiteral("/inside")), QByteArray("kept"));

    // A good flush replaces the whole file; a stale one stays readable until then.
    writeBytes(configPath(), "[Audio]\nInputDevice = old\n[Extra]\nkey = dropped\n");
    AppConfig config(AppConfig::readFile(configPath()), configPath());
    EXPECT_EQ(config.inputDevice(), QStringLiteral("old"));
    // Emptying the one known value brings the model back to its defaults, so the whole file can be
    // compared with the empty layout. The section Extra was read from the file but has no field in
    // the model, so it is not written again.
    config.setInputDevice(QString());
    ASSERT_TRUE(config.flush());
    EXPECT_EQ(readBytes(configPath()), QByteArray(kEmptyFile)) << "other sections and keys are not kept";
}

TEST(AppConfigLocation, TheDefaultPathFollowsXdgConfigHomeThenHome) {
    const QByteArray savedHome = qgetenv("HOME");
    const QByteArray savedConfig = qgetenv("XDG_CONFIG_HOME");
    // qgetenv gives an empty array both for an unset variable and for an empty one, so whether it
    // was set has to be remembered separately.
    const bool hadConfig = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");

    qputenv("HOME", "/home/someone");
    qputenv("XDG_CONFIG_HOME", "/srv/config");
    EXPECT_EQ(AppConfig::defaultPath(), QStringLiteral("/srv/config/Cutloom/AppConfig.ini"));
    qputenv("XDG_CONFIG_HOME", "relative/config");
    EXPECT_EQ(AppConfig::defaultPath(), QStringLiteral("/home/someone/.config/Cutloom/AppConfig.ini"))
        << "a relative config home is ignored";
    qunsetenv("XDG_CONFIG_HOME");
    // With the variable unset, the path comes from HOME, just as it does for the relative value
    // before.
    EXPECT_EQ(AppConfig::defaultPath(), QStringLiteral("/home/someone/.config/Cutloom/AppConfig.ini"));

    // The environment belongs to the whole process, so it is put back for later tests. The checks
    // above are EXPECT, not ASSERT, so a failing one does not skip this.
    qputenv("HOME", savedHome);
    // Nothing is left to do when the variable was unset at the start, because the last step above
    // has already unset it.
    if (hadConfig) qputenv("XDG_CONFIG_HOME", savedConfig);
}

}  // namespace

// File names that are not UTF-8 (a project from an old zip, a disk in a legacy encoding): every name has one
// path and comes back from it byte for byte, such files are found, read, replaced and renamed by their
// bytes, the forms Qt hands over (a dropped address, a name its file dialog shows) lead back to them, and the
// settings keep them in the recent list while UTF-8 names are written as before.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>

#include "app_config/app_config.h"
#include "app_config/ini_document.h"
#include "app_config/local_file.h"
#include "app_config/local_path.h"

namespace {

using namespace cutloom;

// Names as the file system holds them.
const QByteArray kNotUtf8 = QByteArray("\xFF\xFE.clw2");
const QByteArray kLegacyChinese = QByteArray("\xD6\xD0\xCE\xC4 demo.clw2");  // "中文" in GBK
const QByteArray kMixed = QByteArray("caf\xC3\xA9 \xE9t\xE9.clw2");          // UTF-8 and Latin-1 in one name

class LocalPathFiles : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(folder_.isValid()); }
    QByteArray raw(const QByteArray& name) const { return QFile::encodeName(folder_.path()) + '/' + name; }
    QString path(const QByteArray& name) const { return pathFromLocalBytes(raw(name)); }
    void write(const QByteArray& name, const QByteArray& bytes, mode_t mode = 0644) const {
        const int fd = ::open(raw(name).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
        ASSERT_GE(fd, 0) << raw(name).toHex().constData();
        ASSERT_EQ(::write(fd, bytes.constData(), static_cast<std::size_t>(bytes.size())), bytes.size());
        ::close(fd);
    }
    QByteArray read(const QByteArray& name) const {
        const LocalFileRead file = readLocalFile(path(name), 1 << 20);
        return file.bytes.value_or(QByteArray("<unreadable: ") + file.error.toUtf8() + '>');
    }
    // Every entry of the folder, by its bytes.
    std::set<QByteArray> entries() const {
        std::set<QByteArray> names;
        DIR* listing = ::opendir(QFile::encodeName(folder_.path()).constData());
        while (const dirent* entry = listing ? ::readdir(listing) : nullptr) {
            const QByteArray name(entry->d_name);
            if (name != "." && name != "..") names.insert(name);
        }
        if (listing) ::closedir(listing);
        return names;
    }

    QTemporaryDir folder_;
};

TEST(LocalPath, EveryNameComesBackByteForByteAndUtf8NamesAreQtsOwn) {
    // Every byte and every pair of bytes: whatever a name holds, its path gives it back.
    for (int first = 1; first < 256; ++first) {
        for (int second = 0; second < 256; ++second) {
            QByteArray name(1, static_cast<char>(first));
            if (second > 0) name += static_cast<char>(second);
            const QString path = pathFromLocalBytes(name);
            ASSERT_EQ(localBytesOfPath(path), name) << name.toHex().constData();
            const bool utf8 = QString::fromUtf8(name).toUtf8() == name;
            ASSERT_EQ(hasUndecodedBytes(path), !utf8) << name.toHex().constData();
            if (utf8) {
                ASSERT_EQ(path, QString::fromUtf8(name)) << name.toHex().constData();
            }
        }
    }
    const struct {
        const char* what;
        QByteArray name;
        bool utf8;
    } cases[] = {
        {"bytes of no encoding", kNotUtf8, false},
        {"a legacy Chinese encoding", kLegacyChinese, false},
        {"UTF-8 and Latin-1 mixed", kMixed, false},
        {"UTF-8 with a character beyond 16 bits", QByteArray("\xF0\x9F\x8E\xAC clip.clw2"), true},
        {"an overlong slash",
         QByteArray("a\xC0\xAF"
                    "b"),
         false},
        {"an encoded surrogate", QByteArray("\xED\xA0\x80.clw2"), false},
        {"beyond U+10FFFF", QByteArray("\xF4\x90\x80\x80"), false},
        {"a cut sequence at the end", QByteArray("name\xE4\xB8"), false},
        {"a name that really holds U+FFFD", QByteArray("\xEF\xBF\xBD.clw2"), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = pathFromLocalBytes(c.name);
        EXPECT_EQ(localBytesOfPath(path), c.name);
        EXPECT_EQ(hasUndecodedBytes(path), !c.utf8);
        EXPECT_EQ(path == QString::fromUtf8(c.name), c.utf8);
        // Shown, a byte that is not UTF-8 reads as U+FFFD, which names another file.
        EXPECT_FALSE(hasUndecodedBytes(shownPath(path)));
        EXPECT_EQ(shownPath(path) == path, c.utf8);
    }
}

TEST_F(LocalPathFiles, FilesNamedWithOtherBytesAreReadReplacedAndRenamedByTheirBytes) {
    for (const QByteArray& name : {kNotUtf8, kLegacyChinese, kMixed}) {
        SCOPED_TRACE(name.toHex().constData());
        write(name, "old text", 0640);
        const QString file = path(name);
        EXPECT_FALSE(QFileInfo::exists(file))
            << "Qt's own file classes do reach such a name: no need for this";
        EXPECT_TRUE(localPathExists(file));
        EXPECT_TRUE(isLocalRegularFile(file));
        EXPECT_TRUE(localStatusChangeTime(file).has_value());
        EXPECT_EQ(read(name), QByteArray("old text"));

        ASSERT_EQ(saveLocalFile(file, "the new text"), QString());
        EXPECT_EQ(read(name), QByteArray("the new text"));
        struct stat info {};
        ASSERT_EQ(::stat(raw(name).constData(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0640u) << "the file keeps its permissions";
        EXPECT_EQ(entries(), std::set<QByteArray>{name})
            << "a temporary file stayed, or another name was written";

        // Renamed by its bytes, never over another file.
        write("taken.clw2", "another project");
        EXPECT_FALSE(renameLocalFile(file, path("taken.clw2")).isEmpty());
        EXPECT_EQ(read("taken.clw2"), QByteArray("another project"));
        ASSERT_EQ(renameLocalFile(file, path("moved " + name)), QString());
        EXPECT_EQ(read("moved " + name), QByteArray("the new text"));
        EXPECT_EQ(entries(), (std::set<QByteArray>{"moved " + name, "taken.clw2"}));
        ASSERT_EQ(::unlink(raw("moved " + name).constData()), 0);
        ASSERT_EQ(::unlink(raw("taken.clw2").constData()), 0);
    }
    // A new file gets the umask's mode, as any other file the editor makes.
    ASSERT_EQ(saveLocalFile(path(kNotUtf8), "made"), QString());
    EXPECT_EQ(read(kNotUtf8), QByteArray("made"));
    EXPECT_FALSE(localPathExists(path("missing \xFF")));
    EXPECT_FALSE(localStatusChangeTime(path("missing \xFF")).has_value());
}

TEST_F(LocalPathFiles, DroppedAddressesAndDialogNamesLeadBackToTheFile) {
    for (const QByteArray& name : {kNotUtf8, kLegacyChinese, kMixed}) {
        SCOPED_TRACE(name.toHex().constData());
        write(name, "project");
        const QString file = path(name);
        // A drop carries the name's bytes percent-encoded.
        const QUrl address = QUrl::fromEncoded("file://" + raw(name).toPercentEncoding("/"));
        EXPECT_EQ(localPathOfUrl(address), file);
        EXPECT_NE(address.toLocalFile(), file) << "Qt's own form reaches the file: no need for this";
        // The file dialog shows each byte that is not UTF-8 as U+FFFD.
        EXPECT_EQ(recoverLocalPath(QFile::decodeName(raw(name))), file);
        ASSERT_EQ(::unlink(raw(name).constData()), 0);
    }
    EXPECT_EQ(localPathOfUrl(QUrl(QStringLiteral("https://example.org/a.clw2"))), QString());

    // Two names that show alike: the dialog's name could stand for either, so it is left as it is.
    write("\xFF.clw2", "one");
    write("\xFE.clw2", "two");
    const QString alike = QFile::decodeName(raw("\xFF.clw2"));
    EXPECT_EQ(recoverLocalPath(alike), alike);
    // A name that really holds U+FFFD is its own file.
    write("\xEF\xBF\xBD.clw2", "three");
    EXPECT_EQ(recoverLocalPath(alike), alike);
    EXPECT_TRUE(isLocalRegularFile(recoverLocalPath(alike)));
    // A folder that is not UTF-8, holding a file that is not either.
    ASSERT_EQ(::mkdir(raw("old \xB2").constData(), 0755), 0);
    write("old \xB2/\xD6\xD0.clw2", "four");
    EXPECT_EQ(recoverLocalPath(QFile::decodeName(raw("old \xB2/\xD6\xD0.clw2"))),
              path("old \xB2/\xD6\xD0.clw2"));
}

TEST_F(LocalPathFiles, TheRecentListKeepsSuchNamesWhileUtf8NamesAreWrittenAsBefore) {
    write(kNotUtf8, "project");
    write("plain.clw2", "project");
    write("\xE4\xB8\xAD.clw2", "project");
    const QString config = path("config/AppConfig.ini");
    {
        AppConfig settings(IniDocument{}, config);
        settings.addWorks(path("\xE4\xB8\xAD.clw2"));
        settings.addWorks(path("plain.clw2"));
        settings.addWorks(path(kNotUtf8));
        ASSERT_TRUE(settings.flush());
    }
    const LocalFileRead written = readLocalFile(config, 1 << 20);
    ASSERT_TRUE(written.bytes);
    const QByteArray bytes = *written.bytes;
    EXPECT_EQ(QString::fromUtf8(bytes).toUtf8(), bytes) << "the settings file stays UTF-8";
    // An older editor reads the UTF-8 names as they were always written.
    EXPECT_TRUE(bytes.contains("works1 = " + raw("plain.clw2") + '\n')) << bytes.constData();
    EXPECT_TRUE(bytes.contains("works2 = " + raw("\xE4\xB8\xAD.clw2") + '\n')) << bytes.constData();

    AppConfig reread(AppConfig::readFile(config), config);
    EXPECT_EQ(reread.worksHistory(),
              (QStringList{path(kNotUtf8), path("plain.clw2"), path("\xE4\xB8\xAD.clw2")}));

    // Renaming it from the works page keeps it in its place in the list.
    ASSERT_TRUE(reread.renameWorks(path(kNotUtf8), path("renamed \xFF.clw2")));
    EXPECT_EQ(reread.worksHistory().front(), path("renamed \xFF.clw2"));
    EXPECT_EQ(read("renamed \xFF.clw2"), QByteArray("project"));
    EXPECT_FALSE(localPathExists(path(kNotUtf8)));
}

}  // namespace

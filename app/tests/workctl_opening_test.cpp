// Opening projects with the real commands, on real files: a project whose file name is not UTF-8 opens,
// saves and stays in the recent list under its real name, whichever way its name arrives.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QImage>

#include <set>

#include "app_config/local_file.h"
#include "app_config/local_path.h"
#include "drawable/edit_time.h"
#include "undo/remove_material_change.h"
#include "workctl_support.h"
#include "works/works_xml.h"

namespace {

using namespace workctl;
using namespace std::chrono_literals;

[[maybe_unused]] const bool g_environments = (registerEnvironments(), true);

std::string imageSlice(const QString& path, const std::string& start, const std::string& duration) {
    std::string item = "<sourceItem><type>1</type>";
    if (!start.empty()) item += "<start>" + start + "</start>";
    if (!duration.empty()) item += "<duration>" + duration + "</duration>";
    return item + "<path>" + path.toStdString() +
           "</path><previewRect>x: 0, y: 0, width: 8, height: 8</previewRect></sourceItem>";
}

std::string projectText(const std::string& resource, const std::string& timeline) {
    return "<KivoEdit Version=\"1.0.0\"><Render><scene><width>64</width><height>48</height></scene></Render>"
           "<Resource>" +
           resource + "</Resource><Timeline>" + timeline + "</Timeline></KivoEdit>";
}

std::string material(int type, const QString& path) {
    return "<MaterialData><type>" + std::to_string(type) + "</type><path>" + path.toStdString() +
           "</path></MaterialData>";
}

class Opening : public WorksCommandsTest {
  protected:
    void SetUp() override {
        WorksCommandsTest::SetUp();
        if (IsSkipped()) return;
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::blue);
        ASSERT_TRUE(image.save(path("still.png")));
    }
    // An empty untitled project without changes, as a fresh editor has.
    void freshProject() {
        onLoop([this] {
            ChangeStack::Changes clearing;
            for (auto& change : resource_->clear())
                clearing.push_back(std::move(change));
            for (auto& change : project().clear())
                clearing.push_back(std::move(change));
            ChangeStack::instance().addGroup(std::move(clearing));
            ChangeStack::instance().clearHistory();
            app_->setWorksPath(QString());
        });
    }
    std::vector<std::shared_ptr<EditSlice>> imageSlices() {
        const auto& slices = project().getTypeTracks(EditTrackType::image).front()->slices();
        return {slices.begin(), slices.end()};
    }
    // The file's names in the folder, by their bytes.
    std::set<QByteArray> namesIn(const char* folder) const {
        std::set<QByteArray> names;
        DIR* listing = ::opendir(localBytesOfPath(path(folder)).constData());
        while (const dirent* entry = listing ? ::readdir(listing) : nullptr) {
            const QByteArray name(entry->d_name);
            if (name != "." && name != "..") names.insert(name);
        }
        if (listing) ::closedir(listing);
        return names;
    }
};

// A project whose file name holds bytes that are not UTF-8 opens whichever way its name arrives: as its bytes
// (the command line, a drop), as the file dialog shows it (U+FFFD for each such byte) and from the recent
// list of a settings file written and read again. It saves into that very file (no other name appears), its
// auto-save copy goes once it is saved, and it stays first in the recent list under its real name.
TEST_F(Opening, AProjectWhoseNameIsNotUtf8OpensSavesAndStaysInTheRecentList) {
    const QByteArray folderBytes = localBytesOfPath(path("named"));
    ASSERT_TRUE(root_.mkpath(QStringLiteral("named")));
    const QByteArray names[] = {QByteArray("\xFF\xFE.clw2"), QByteArray("\xD6\xD0\xCE\xC4 demo.clw2")};
    for (const QByteArray& name : names) {
        const QString file = pathFromLocalBytes(folderBytes + '/' + name);
        const std::string text = projectText(
            material(1, path("still.png")),
            "<classify type=\"1\" row=\"-1\">" + imageSlice(path("still.png"), "0", "30") + "</classify>");
        {
            const int fd = ::open((folderBytes + '/' + name).constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
            ::close(fd);
        }
        // The recent list as a settings file holds it, written and read again.
        config_->addWorks(file);
        ASSERT_TRUE(config_->flush());
        const QString fromSettings =
            AppConfig(AppConfig::readFile(config_->configPath()), config_->configPath())
                .worksHistory()
                .value(0);
        const struct {
            const char* how;
            QString given;
        } ways[] = {
            {"its bytes (command line, drop)", file},
            {"as the file dialog shows it", QFile::decodeName(folderBytes + '/' + name)},
            {"from the recent list of the settings file", fromSettings},
        };
        for (const auto& way : ways) {
            SCOPED_TRACE(std::string(name.toHex().constData()) + ", " + way.how);
            freshProject();
            prompts_.asked.clear();
            load(way.given);
            EXPECT_TRUE(prompts_.asked.isEmpty()) << prompts_.asked.join('|').toStdString();
            ASSERT_EQ(app_->worksPath().toStdString(), file.toStdString());
            ASSERT_EQ(imageSlices().size(), 1u);
            EXPECT_EQ(config_->worksHistory().value(0).toStdString(), file.toStdString());

            edit(QStringLiteral("edited"));
            autoSave();
            const std::optional<QString> copy = autoSaves_->claimedCopy();
            ASSERT_TRUE(copy);
            EXPECT_TRUE(isLocalRegularFile(*copy));
            ASSERT_TRUE(save()) << logged_.join('|').toStdString();
            EXPECT_FALSE(localPathExists(*copy)) << "the auto-save copy stays after the save";
            const LocalFileRead saved = readLocalFile(file, 1 << 20);
            ASSERT_TRUE(saved.bytes);
            EXPECT_TRUE(saved.bytes->contains("edited"));
            EXPECT_EQ(namesIn("named"), (std::set<QByteArray>{name})) << "another file was written";
            EXPECT_EQ(config_->worksHistory().value(0).toStdString(), file.toStdString());
        }
        ASSERT_EQ(::unlink((folderBytes + '/' + name).constData()), 0);
    }
}

}  // namespace

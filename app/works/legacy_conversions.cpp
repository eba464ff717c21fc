#include "works/legacy_conversions.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>

#include <vector>

#include "app_config/ini_document.h"
#include "app_config/local_file.h"
#include "app_config/local_path.h"
#include "works/works_document.h"

namespace cutloom {

namespace {

constexpr QStringView kSection = u"Converted";
constexpr QStringView kLegacy = u"legacy";
constexpr QStringView kHash = u"sha256";
constexpr QStringView kConverted = u"converted";
// More than kMaxRecords records ever take.
constexpr qint64 kMaxRecordBytes = 4LL * 1024 * 1024;

struct Record {
    QString legacy;
    QString hash;
    QString converted;
};

QString absoluteClean(const QString& path) {
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// The SHA-256 of the file's content in hexadecimal; empty when it cannot be read.
QString contentHash(const QString& path) {
    const LocalFileRead file = readLocalFile(path, WorksLimits::kMaxFileBytes);
    if (!file.bytes) return {};
    return QString::fromLatin1(QCryptographicHash::hash(*file.bytes, QCryptographicHash::Sha256).toHex());
}

// Whether something is at the record's path that is not a record (a link to a file of the user's, a file
// of other content, a folder): it is never written over.
bool holdsSomethingElse(const QString& file) {
    if (!localPathExists(file)) return false;
    const LocalFileRead read = readLocalFile(file, kMaxRecordBytes);
    if (!read.bytes) return true;
    return !read.bytes->trimmed().isEmpty() &&
           IniDocument::parse(*read.bytes).findSection(kSection) == nullptr;
}

// The records in file order; an entry out of its place (a hand-edited file) is passed over.
std::vector<Record> readRecords(const QString& file) {
    std::vector<Record> records;
    const LocalFileRead read = readLocalFile(file, kMaxRecordBytes);
    if (!read.bytes) return records;
    const IniDocument document = IniDocument::parse(*read.bytes);
    const IniDocument::Section* section = document.findSection(kSection);
    if (section == nullptr) return records;
    for (const IniDocument::Entry& entry : section->entries) {
        if (entry.key == kLegacy) {
            records.push_back(Record{entry.value, {}, {}});
        } else if (!records.empty() && entry.key == kHash) {
            records.back().hash = entry.value;
        } else if (!records.empty() && entry.key == kConverted) {
            records.back().converted = entry.value;
        }
    }
    return records;
}

}  // namespace

LegacyConversions::LegacyConversions(QString file) : file_(std::move(file)) {}

std::optional<QString> LegacyConversions::convertedFrom(const QString& legacy) const {
    if (file_.isEmpty()) return std::nullopt;
    const QString key = absoluteClean(legacy);
    const std::vector<Record> records = readRecords(file_);
    for (auto record = records.rbegin(); record != records.rend(); ++record) {
        if (record->legacy != key) continue;
        // Only a project file the editor opens: a record edited by hand never names any other file.
        if (!record->converted.endsWith(QStringLiteral(".clw2")) || !isLocalRegularFile(record->converted))
            return std::nullopt;
        if (record->hash.isEmpty() || record->hash != contentHash(legacy)) return std::nullopt;
        return record->converted;
    }
    return std::nullopt;
}

QString LegacyConversions::remember(const QString& legacy, const QString& converted) const {
    if (file_.isEmpty()) return {};
    if (holdsSomethingElse(file_))
        return QStringLiteral("\"%1\" holds no record of conversions and is left as it is")
            .arg(shownPath(file_));
    const QString hash = contentHash(legacy);
    if (hash.isEmpty()) return QStringLiteral("cannot read \"%1\"").arg(shownPath(legacy));
    const QString key = absoluteClean(legacy);
    std::vector<Record> records = readRecords(file_);
    std::erase_if(records, [&key](const Record& record) { return record.legacy == key; });
    records.push_back(Record{key, hash, absoluteClean(converted)});
    if (records.size() > static_cast<std::size_t>(kMaxRecords))
        records.erase(records.begin(), records.end() - kMaxRecords);

    IniDocument document;
    for (const Record& record : records) {
        document.append(kSection.toString(), kLegacy.toString(), record.legacy);
        document.append(kSection.toString(), kHash.toString(), record.hash);
        document.append(kSection.toString(), kConverted.toString(), record.converted);
    }
    const QString folder = QFileInfo(file_).absolutePath();
    if (!QDir().mkpath(folder)) return QStringLiteral("cannot make the folder \"%1\"").arg(folder);
    return saveLocalFile(file_, document.toUtf8());
}

}  // namespace cutloom

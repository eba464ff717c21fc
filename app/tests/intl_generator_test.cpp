// The catalogue generator: a faulty catalogue stops the build with the file, line and reason; a sound one
// gives sorted tables, keyword-safe members and texts escaped for C++.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace {

// The defaults mark a run that gave no result: generate returns them when the catalogue cannot be
// written or the process does not end in time. -1 equals neither the 1 nor the 0 the tests expect,
// so such a run fails them.
struct GeneratorRun {
    int exitCode = -1;
    QString errors;
};

GeneratorRun generate(const QTemporaryDir& dir, const QByteArray& catalogue) {
    QFile file(dir.filePath(QStringLiteral("messages.tsv")));
    if (!file.open(QIODevice::WriteOnly) || file.write(catalogue) != catalogue.size()) return {};
    // QFile buffers what is written, so the file is closed before the generator starts; otherwise
    // the generator could read a short or empty catalogue.
    file.close();
    QProcess process;
    process.start(QStringLiteral(INTL_GEN), {file.fileName(), dir.path()});
    // False comes back after ten seconds without an end, and also when the program could not be
    // started.
    if (!process.waitForFinished(10000)) return {};
    return GeneratorRun{process.exitCode(), QString::fromUtf8(process.readAllStandardError())};
}

// A file that cannot be opened reads as an empty string, so a contains check on it is false and
// indexOf gives -1. An EXPECT_FALSE on contains would pass then, so it needs a positive check on
// the same file beside it.
QString readGenerated(const QTemporaryDir& dir, const char* name) {
    QFile file(dir.filePath(QString::fromLatin1(name)));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

struct FaultCase {
    const char* name;
    QByteArray catalogue;
    const char* reason;  // expected after "messages.tsv:<line>: "
    int line;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// FaultCase; a failing case is then shown by its name instead of its raw bytes.
void PrintTo(const FaultCase& c, std::ostream* os) {
    *os << c.name;
}

class IntlGeneratorFault : public ::testing::TestWithParam<FaultCase> {};

TEST_P(IntlGeneratorFault, StopsWithFileLineAndReason) {
    const FaultCase& c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const GeneratorRun run = generate(dir, c.catalogue);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.errors.contains(
        QStringLiteral("messages.tsv:%1: %2").arg(c.line).arg(QString::fromUtf8(c.reason))))
        << run.errors.toStdString();
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("l10n.h"))));
}

INSTANTIATE_TEST_SUITE_P(
    Faults, IntlGeneratorFault,
    ::testing::Values(
        FaultCase{"fields", "# c\nhint\tS\t-\tHint\n", "want 5 TAB-separated fields", 2},
        FaultCase{"duplicate", "hint\tS\t-\tHint\t提示\nhint\tkey\t-\tA\tB\n", "duplicate key 'hint'", 2},
        FaultCase{"key", "9lives\tS\t-\tA\tB\n", "key '9lives' is not an identifier", 1},
        FaultCase{"access", "hint\tX\t-\tA\tB\n", "access must be S or key", 1},
        FaultCase{"edgeBlank", "path\tS\t-\tPath: \t路径\n", "a blank at the edge of a text must be \\s", 1},
        FaultCase{"escape", "a\tS\t-\tA\\qB\tB\n", "unknown escape \\q", 1},
        FaultCase{"empty", "a\tS\t-\t\tB\n", "empty text", 1},
        FaultCase{"missingPlaceholder", "v\tS\tversion:text\tVersion {1}\t版本\n", "Chinese text lacks {1}",
                  1},
        FaultCase{"extraPlaceholder", "v\tS\t-\tVersion {1}\t版本 {1}\n",
                  "English text uses {1} beyond its 0", 1},
        FaultCase{"param", "v\tS\tversion:float\tVersion {1}\t版本 {1}\n", "bad parameter 'version:float'",
                  1},
        FaultCase{"crlf", "a\tS\t-\tA\tB\r\n", "carriage return", 1},
        FaultCase{"utf8", "a\tS\t-\tA\t\xe7\x89\n", "not UTF-8", 1}));

TEST(IntlGenerator, WritesSortedTablesAndKeywordSafeMembers) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray catalogue =
        "# words\n"
        "delete\tS\t-\tDelete\t删除\n"
        "Zoom\tkey\t-\tZoom\t缩放\n"
        "count\tS\tn:int,names:text\t{1} files\\n{2}\t{1}个文件\\n{2}\n"
        "\n"
        "odd\tS\t-\tsay \"hi\" \\\\ ok?\\s\t说\\t\"嗨\"\n";
    const GeneratorRun run = generate(dir, catalogue);
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();

    const QString header = readGenerated(dir, "l10n.h");
    EXPECT_TRUE(header.contains(QStringLiteral("QString delete_() const;")));
    EXPECT_TRUE(header.contains(QStringLiteral("QString count(qint64 n, const QString& names) const;")));
    EXPECT_FALSE(header.contains(QStringLiteral("Zoom()"))) << "keys held by key only get no member";

    const QString source = readGenerated(dir, "l10n.cpp");
    EXPECT_TRUE(source.contains(QStringLiteral("{QString::number(n), names}")));
    EXPECT_TRUE(source.contains(QStringLiteral(R"(u"say \"hi\" \\ ok\? ")"))) << source.toStdString();

    // Code-unit order puts capitals first.
    const QString zh = readGenerated(dir, "messages_zh.cpp");
    const qsizetype zoom = zh.indexOf(QStringLiteral("{u\"Zoom\", u\"缩放\", 0}"));
    const qsizetype count = zh.indexOf(QStringLiteral("{u\"count\", u\"{1}个文件\\n{2}\", 2}"));
    const qsizetype del = zh.indexOf(QStringLiteral("{u\"delete\", u\"删除\", 0}"));
    const qsizetype odd = zh.indexOf(QStringLiteral("{u\"odd\", u\"说\\t\\\"嗨\\\"\", 0}"));
    // One test against zero is enough: a text that was not found has the index -1 and breaks the
    // chain of comparisons.
    EXPECT_TRUE(zoom >= 0 && zoom < count && count < del && del < odd) << zh.toStdString();

    const QString keys = readGenerated(dir, "message_keys.cpp");
    EXPECT_TRUE(keys.contains(QStringLiteral("{u\"Zoom\", 0, KeyAccess::ByKeyOnly}")));
    EXPECT_TRUE(keys.contains(QStringLiteral("{u\"count\", 2, KeyAccess::Accessor}")));
}

}  // namespace

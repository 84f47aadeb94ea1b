// The pure pieces of connection writes: how a file size becomes parts, and
// the Trash record, written byte for byte and read back only when it is
// exactly what a Trash entry may hold.
#include "storage/connections/object_write_limits.h"

#include "storage/connections/cloud_write_error.h"
#include "storage/connections/trash_record.h"
#include "support/fixtures/test_main.h"

#include <QTimeZone>

using cvn::TrashRecord;
using cvn::UploadPlan;

// Lets UploadPlan travel through QVariant, which addColumn and QFETCH need for the "plan" column.
Q_DECLARE_METATYPE(UploadPlan)

namespace {

// A Trash entry is a folder with a name of 32 hex digits directly under a Trash root. This root is
// the one root_of gives for paths in "docs/".
constexpr char ENTRY[] = "docs/.wayfold-trash/0123456789abcdef0123456789abcdef";

// Single-bucket connection with its Trash root at "docs/.wayfold-trash" for
// paths in "docs", else at the root.
QString root_of(const QString& path)
{
    return path.startsWith(QStringLiteral("docs/")) ? QStringLiteral("docs/.wayfold-trash")
                                                    : QStringLiteral(".wayfold-trash");
}

// Pastes both values in unescaped, so a caller can supply broken bytes or ready-made JSON escapes
// that a proper writer would not produce.
QByteArray record_with(const QByteArray& original, const QByteArray& stored)
{
    return "{\"original\": \"" + original + "\", \"stored\": \"" + stored
         + "\", \"deleted_at\": \"2024-05-01T12:00:00+00:00\"}";
}

}  // namespace

class TestObjectWriteRecords : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void a_size_becomes_its_parts_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<UploadPlan>("plan");
        // The plan reads as: in parts or not, the number of parts, the size of the last one. An
        // empty file still counts as one part, of 0 bytes.
        QTest::newRow("empty") << qint64(0) << UploadPlan{false, 1, 0};
        QTest::newRow("exactly 5 GiB") << qint64(5368709120) << UploadPlan{false, 1, 5368709120};
        // Parts are 33554432 bytes (32 MiB): 160 of them make exactly 5 GiB, so one byte more
        // needs part 161, holding that byte.
        QTest::newRow("5 GiB + 1") << qint64(5368709121) << UploadPlan{true, 161, 1};
        // 640 x 33554432 is exactly this size, so the last part is a full one and no empty part
        // follows it.
        QTest::newRow("exactly 20 GiB") << qint64(21474836480) << UploadPlan{true, 640, 33554432};
    }

    void a_size_becomes_its_parts()
    {
        QFETCH(qint64, size);
        QFETCH(UploadPlan, plan);
        QCOMPARE(cvn::upload_plan(size), plan);
    }

    void lowered_limits_plan_small_files()
    {
        // With a limit of 10 and parts of 4, 25 bytes make six full parts (24) and a seventh of 1
        // byte. A size equal to the limit, as in the next line, still goes up whole.
        QCOMPARE(cvn::upload_plan(25, {10, 4}), (UploadPlan{true, 7, 1}));
        QCOMPARE(cvn::upload_plan(10, {10, 4}), (UploadPlan{false, 1, 10}));
    }

    void the_deletion_time_has_microseconds_only_when_not_zero_data()
    {
        QTest::addColumn<QDateTime>("time");
        QTest::addColumn<QString>("text");
        QTest::newRow("whole seconds") << QDateTime(QDate(2024, 5, 1), QTime(12, 34, 56), Qt::UTC)
                                       << "2024-05-01T12:34:56+00:00";
        QTest::newRow("milliseconds") << QDateTime(QDate(2024, 5, 1), QTime(12, 34, 56, 7), Qt::UTC)
                                      << "2024-05-01T12:34:56.007000+00:00";
        // Singapore is eight hours ahead of UTC, so 20:34:56 there is written as 12:34:56.
        QTest::newRow("another zone") << QDateTime(QDate(2024, 5, 1), QTime(20, 34, 56), QTimeZone("Asia/Singapore"))
                                      << "2024-05-01T12:34:56+00:00";
    }

    void the_deletion_time_has_microseconds_only_when_not_zero()
    {
        QFETCH(QDateTime, time);
        QFETCH(QString, text);
        QCOMPARE(cvn::trash_time_text(time), text);
    }

    void a_record_is_written_byte_for_byte()
    {
        // The name mixes a two-byte letter, quotes, a tab, DEL and an emoji outside the 16-bit
        // range, so each way of escaping is exercised.
        const TrashRecord record{QString::fromUtf8("docs/\xc3\xbc \"q\"\t\x7f \xf0\x9f\x98\x80.txt"),
                                 QStringLiteral("%1/files/x").arg(QLatin1String(ENTRY)),
                                 QStringLiteral("2024-05-01T12:34:56.007000+00:00")};
        const QByteArray json = cvn::trash_record_json(record);
        QCOMPARE(json, QByteArray("{\"original\": \"docs/\\u00fc \\\"q\\\"\\t\\u007f \\ud83d\\ude00.txt\", "
                                  "\"stored\": \"docs/.wayfold-trash/0123456789abcdef0123456789abcdef/files/x\", "
                                  "\"deleted_at\": \"2024-05-01T12:34:56.007000+00:00\"}"));
        // Reading the bytes back must give an equal record, so writer and parser agree on every
        // escape.
        QCOMPARE(cvn::parse_trash_record(json, QString::fromLatin1(ENTRY), root_of), record);
    }

    void a_malformed_record_is_refused_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // A valid location, used wherever `stored` is not the thing being tested, so that a row is
        // refused for the fault in its name.
        const QByteArray stored = QByteArray(ENTRY) + "/files/a.txt";
        QTest::newRow("not JSON") << QByteArray("{\"original\": ");
        QTest::newRow("an array") << QByteArray("[\"docs/a.txt\"]");
        QTest::newRow("missing field") << QByteArray("{\"original\": \"docs/a.txt\", \"stored\": \"" + stored + "\"}");
        QTest::newRow("non-text field") << QByteArray("{\"original\": \"docs/a.txt\", \"stored\": \"" + stored
                                                      + "\", \"deleted_at\": 5}");
        QByteArray padded = record_with("docs/a.txt", stored);
        // The spaces go in before the closing brace, where JSON allows them. The record stays well
        // formed and only its length of 8194 bytes is wrong.
        padded.insert(padded.size() - 1, QByteArray(8194 - padded.size(), ' '));
        QTest::newRow("8,194 bytes") << padded;
        QTest::newRow("invalid UTF-8") << record_with("docs/\xff.txt", stored);
        QTest::newRow("NUL") << record_with("docs/a\\u0000.txt", stored);
        QTest::newRow("original with ..") << record_with("docs/../a.txt", stored);
        // Four backslashes here are two in the JSON and one in the decoded path.
        QTest::newRow("original with \\") << record_with("docs/a\\\\b.txt", stored);
        // root_of places "other/a.txt" in the Trash at the bucket's root, which is not the root
        // that ENTRY lies under.
        QTest::newRow("original in another Trash root") << record_with("other/a.txt", stored);
        QTest::newRow("stored in another entry")
            << record_with("docs/a.txt", "docs/.wayfold-trash/ffffffffffffffffffffffffffffffff/files/a.txt");
        QTest::newRow("stored leaving its entry") << record_with("docs/a.txt", QByteArray(ENTRY) + "/files/../x");
    }

    void a_malformed_record_is_refused()
    {
        QFETCH(QByteArray, bytes);
        try {
            cvn::parse_trash_record(bytes, QString::fromLatin1(ENTRY), root_of);
            QFAIL("the record was accepted");
        } catch (const cvn::CloudWriteError& error) {
            // One fixed text covers all these rows, so a caller learns that the record is invalid
            // but not why.
            QCOMPARE(error.message(), QStringLiteral("Invalid Trash record."));
        }
    }

    // The counterpart of the 8,194-byte row: 8193 is the longest record accepted, so the two tests
    // fix the limit from both sides.
    void a_record_of_8193_bytes_is_read()
    {
        QByteArray padded = record_with("docs/a.txt", QByteArray(ENTRY) + "/files/a.txt");
        padded.insert(padded.size() - 1, QByteArray(8193 - padded.size(), ' '));
        QCOMPARE(cvn::parse_trash_record(padded, QString::fromLatin1(ENTRY), root_of).original,
                 QStringLiteral("docs/a.txt"));
    }
};

CVN_TEST_MAIN(TestObjectWriteRecords)
#include "tst_object_write_records.moc"

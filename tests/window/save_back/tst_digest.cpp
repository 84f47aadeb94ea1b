// The copy's hash against published SHA-256 vectors and across the block
// boundary, and a file that cannot be read.
#include "window/save_back/digest.h"

#include "cvn/errors.h"
#include "support/fixtures/test_main.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>

namespace {

// Checks the file hash by its value, by how often its callback runs, and by how it fails.
// `pattern` makes repeatable bytes of a given size, which the cases write to a temporary file and
// close before hashing, so that nothing is left in the write buffer. The callback runs once per
// block read, which lets a caller count blocks or end the hash by throwing.
QByteArray pattern(qint64 size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    // The i / 7 term keeps the bytes from repeating every 256: byte 7 is 918 & 0xff = 150, while
    // byte 263 is 34490 & 0xff = 186.
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = char((i * 131 + i / 7) & 0xff);
    return bytes;
}

}  // namespace

class TestDigest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void hashes_the_whole_file_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("blocks");
        QTest::newRow("empty") << QByteArray() << "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"
                               << 0;
        QTest::newRow("abc") << QByteArray("abc")
                             << "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad" << 1;
        // Equal to the one-shot hash only if no byte is lost or repeated at a block's edge.
        for (const qint64 size : {cvn::DIGEST_BLOCK, 2 * cvn::DIGEST_BLOCK + 1}) {
            const QByteArray bytes = pattern(size);
            // The block count rounds up: one full block gives 1, and two blocks plus one byte give
            // 3, the last holding a single byte.
            QTest::addRow("%lld bytes", size)
                << bytes << QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex())
                << int((size + cvn::DIGEST_BLOCK - 1) / cvn::DIGEST_BLOCK);
        }
    }

    void hashes_the_whole_file()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, expected);
        QFETCH(int, blocks);
        QTemporaryDir dir;
        QFile file(dir.filePath("copy"));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
        file.close();
        int seen = 0;

        QCOMPARE(cvn::digest(file.fileName(), [&] { ++seen; }), expected);
        QCOMPARE(seen, blocks);
    }

    void a_throw_between_blocks_stops_the_hash()
    {
        QTemporaryDir dir;
        QFile file(dir.filePath("copy"));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(pattern(3 * cvn::DIGEST_BLOCK)) > 0);
        file.close();
        int seen = 0;

        // Only the first call throws. A hash that swallowed the exception and read on would raise
        // `seen` to 3, so the count of 1 shows that no further block was begun.
        QVERIFY_THROWS_EXCEPTION(cvn::CancelledError, cvn::digest(file.fileName(), [&] {
            if (++seen == 1)
                throw cvn::CancelledError(QStringLiteral("stop"));
        }));
        QCOMPARE(seen, 1);
    }

    void a_missing_file_is_a_failure_not_a_hash()
    {
        QTemporaryDir dir;
        QVERIFY_THROWS_EXCEPTION(cvn::OperationError, cvn::digest(dir.filePath("gone")));
    }
};

CVN_TEST_MAIN(TestDigest)
#include "tst_digest.moc"

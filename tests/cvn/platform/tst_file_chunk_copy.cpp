// Chunked copies: in the kernel on one file system, by reading and writing
// where the kernel refuses (a memory file to a disk file), chunk by chunk.
#include "cvn/platform/file_chunk_copy.h"

#include "cvn/platform/file_descriptor.h"
#include "cvn/platform/staged_file.h"
#include "cvn/platform/system_failure.h"
#include "support/fixtures/temp_tree.h"
#include "support/fixtures/test_main.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

using cvn::platform::FileChunkCopier;
using cvn::platform::FileDescriptor;

namespace {

// Drives the two lowest steps of a file copy: FileChunkCopier, which moves bytes between open
// descriptors, and StagedFile, which holds a new content beside its target until commit(). The
// copier is called until it returns 0, and the result is compared byte for byte. The staged file
// is tested with and without a commit, and in a folder that does not exist.
constexpr qint64 CHUNK = 64 * 1024;

QByteArray pattern(qint64 size)
{
    QByteArray data(size, '\0');
    // i * 7 alone would repeat every 256 bytes, making all chunks equal. The i / 251 term grows by
    // 261 or 262 over one chunk of 65536, which changes the byte value, so a repeated or misplaced
    // chunk shows.
    for (qint64 i = 0; i < size; ++i)
        data[i] = char(i * 7 + i / 251);
    return data;
}

}  // namespace

class TestFileChunkCopy : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void copies_chunk_by_chunk_data()
    {
        QTest::addColumn<bool>("from_memory");
        QTest::addColumn<qint64>("size");
        // 196625 bytes: three full chunks and a short last one of 17.
        QTest::newRow("same file system") << false << 3 * CHUNK + 17;
        QTest::newRow("memory file to disk") << true << 3 * CHUNK + 17;
        // The first copy_next() already returns 0, so no chunk is counted and the target stays
        // empty.
        QTest::newRow("empty") << false << qint64(0);
    }

    void copies_chunk_by_chunk()
    {
        QFETCH(bool, from_memory);
        QFETCH(qint64, size);
        cvn::test::TempTree tree;
        const QByteArray data = pattern(size);
        FileDescriptor source(from_memory ? ::memfd_create("cvn-test", MFD_CLOEXEC)
                                          : ::open(QFile::encodeName(tree.make_file("source", data)).constData(),
                                                   O_RDONLY | O_CLOEXEC));
        QVERIFY(source.valid());
        // pwrite leaves the descriptor's own offset at 0. A plain write would leave it at the end,
        // and a copier reading from the current offset would find nothing.
        if (from_memory)
            QCOMPARE(::pwrite(source.get(), data.constData(), size_t(size), 0), ssize_t(size));
        FileDescriptor target(::open(QFile::encodeName(tree.path("target")).constData(),
                                     O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        QVERIFY(target.valid());

        FileChunkCopier copier(source.get(), target.get());
        qint64 total = 0;
        int chunks = 0;
        // Zero means the end of the source. A negative result would enter the loop and fail the
        // range check there, so an error is not mistaken for the end.
        for (qint64 copied = 0; (copied = copier.copy_next(size_t(CHUNK))) != 0; ++chunks) {
            QVERIFY2(copied > 0 && copied <= CHUNK, qPrintable(QString::number(copied)));
            total += copied;
        }
        QCOMPARE(total, size);
        // A lower bound, as a call may copy less than it was asked to. For 196625 bytes the
        // division rounds up to 4.
        QVERIFY(chunks >= int((size + CHUNK - 1) / CHUNK));
        // Closed by hand because some write errors are reported only at close.
        QCOMPARE(target.close(), 0);
        QCOMPARE(tree.read("target"), data);
    }

    void a_staged_file_appears_only_when_committed()
    {
        cvn::test::TempTree tree;
        const QString target = tree.make_file("doc.txt", "old");
        {
            cvn::platform::StagedFile staged(target);
            QVERIFY(staged.path().startsWith(target + '.'));
            QVERIFY(staged.path().endsWith(QStringLiteral(".part")));
            // 8 characters for "doc.txt.", 32 that vary and 5 for ".part", 45 in all.
            QCOMPARE(QFileInfo(staged.path()).fileName().size(), QStringLiteral("doc.txt.").size() + 32 + 5);
            QCOMPARE(::write(staged.fd(), "unfinished", 10), ssize_t(10));
        }
        // The block ended without commit(), so the destructor has to drop the staged file and
        // leave the old content alone.
        QCOMPARE(tree.read("doc.txt"), QByteArray("old"));
        QCOMPARE(QDir(tree.path()).entryList(QDir::Files), QStringList{"doc.txt"});
        {
            cvn::platform::StagedFile staged(target);
            QCOMPARE(::write(staged.fd(), "new", 3), ssize_t(3));
            staged.commit();
        }
        QCOMPARE(tree.read("doc.txt"), QByteArray("new"));
        QCOMPARE(QDir(tree.path()).entryList(QDir::Files), QStringList{"doc.txt"});
    }

    void a_staged_file_in_a_missing_folder_names_the_target()
    {
        cvn::test::TempTree tree;
        const QString target = tree.path("missing/doc.txt");
        try {
            cvn::platform::StagedFile staged(target);
            QFAIL("no failure");
        } catch (const cvn::platform::SystemFailure& failure) {
            // The message names the path the caller asked for, not the staged name, which would
            // mean nothing to a user.
            QCOMPARE(failure.message(), QStringLiteral("No such file or directory: '") + target + '\'');
        }
    }
};

CVN_TEST_MAIN(TestFileChunkCopy)
#include "tst_file_chunk_copy.moc"

// A file's identity tells each way an editor can change it from the one that
// was opened, also when size and time stamp stay the same.
#include "cvn/platform/file_identity.h"

#include "cvn/platform/file_descriptor.h"
#include "support/fixtures/temp_tree.h"
#include "support/fixtures/test_main.h"

#include <QFile>

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>

using cvn::platform::_file_still_matches;
using cvn::platform::FileDescriptor;
using cvn::platform::FileIdentity;
using cvn::platform::handle_identity;

namespace {

// Time stamps move in coarse ticks: a fixture dated in the past shows any
// later write as a new time.
void date_in_the_past(const QString& path)
{
    const struct timespec times[2] = {{1600000000, 123456789}, {1600000000, 123456789}};
    QVERIFY(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0);
}

void write_file(const QString& path, const QByteArray& data, QIODevice::OpenMode mode)
{
    QFile file(path);
    QVERIFY(file.open(mode));
    QCOMPARE(file.write(data), data.size());
}

}  // namespace

class TestFileIdentity : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void the_identity_is_that_of_the_status()
    {
        cvn::test::TempTree tree;
        const QString path = tree.make_file("a.txt", "12345");
        date_in_the_past(path);
        struct stat status {};
        QVERIFY(::stat(QFile::encodeName(path).constData(), &status) == 0);
        const FileIdentity identity = cvn::platform::_file_identity(status);
        QCOMPARE(identity.size, 5);
        QCOMPARE(identity.modified_ns, std::int64_t(1600000000123456789));
        QCOMPARE(identity.index, std::uint64_t(status.st_ino));
        QCOMPARE(identity.device, std::uint64_t(status.st_dev));
    }

    void a_change_is_seen_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("handle_matches");
        QTest::newRow("none") << "none" << true;
        QTest::newRow("appended to") << "append" << false;
        QTest::newRow("truncated") << "truncate" << false;
        QTest::newRow("rewritten in place, same size") << "rewrite" << false;
        QTest::newRow("atomic save, same size and time") << "atomic save" << true;
        QTest::newRow("removed") << "remove" << true;
    }

    void a_change_is_seen()
    {
        QFETCH(QString, change);
        QFETCH(bool, handle_matches);
        cvn::test::TempTree tree;
        const QString path = tree.make_file("doc.txt", "original");
        date_in_the_past(path);
        const FileDescriptor fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC));
        QVERIFY(fd.valid());
        const std::optional<FileIdentity> opened = handle_identity(fd.get());
        QVERIFY(opened);

        if (change == u"append") {
            write_file(path, "+", QIODevice::Append);
        } else if (change == u"truncate") {
            QVERIFY(QFile::resize(path, 3));
        } else if (change == u"rewrite") {
            write_file(path, "ORIGINAL", QIODevice::ReadWrite);
        } else if (change == u"atomic save") {
            const QString saved = tree.make_file("doc.txt.new", "original");
            date_in_the_past(saved);
            QVERIFY(std::rename(QFile::encodeName(saved).constData(), QFile::encodeName(path).constData()) == 0);
        } else if (change == u"remove") {
            QVERIFY(QFile::remove(path));
        }

        QCOMPARE(_file_still_matches(path, *opened), change == u"none");
        QCOMPARE(handle_identity(fd.get()) == opened, handle_matches);
    }
};

CVN_TEST_MAIN(TestFileIdentity)
#include "tst_file_identity.moc"

// A file's identity tells each way an editor can change it from the one that
// was opened, also when size and time stamp stay the same.
#include "cvn/platform/file_identity.h"

#include "cvn/platform/file_descriptor.h"
#include "support/fixtures/local_file_edits.h"
#include "support/fixtures/temp_tree.h"
#include "support/fixtures/test_main.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>

using cvn::platform::_file_still_matches;
using cvn::platform::FileDescriptor;
using cvn::platform::FileIdentity;
using cvn::platform::handle_identity;

namespace {

// A time with nanoseconds, so the identity shows it is kept whole.
void date_with_nanoseconds(const QString& path)
{
    const struct timespec times[2] = {{1600000000, 123456789}, {1600000000, 123456789}};
    QVERIFY(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0);
}

}  // namespace

class TestFileIdentity : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void the_identity_is_that_of_the_status()
    {
        cvn::test::TempTree tree;
        const QString path = tree.make_file("a.txt", "12345");
        date_with_nanoseconds(path);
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
        cvn::test::local_file_edit_rows();
        QTest::newRow("none") << "none";
        QTest::newRow("removed") << "remove";
    }

    // An atomic save or a removal leaves the open handle on the first file.
    void a_change_is_seen()
    {
        QFETCH(QString, change);
        cvn::test::TempTree tree;
        const QString path = cvn::test::dated_file(tree.path("doc.txt"), "original");
        const FileDescriptor fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC));
        QVERIFY(fd.valid());
        const std::optional<FileIdentity> opened = handle_identity(fd.get());
        QVERIFY(opened);

        if (change == u"remove")
            QVERIFY(QFile::remove(path));
        else if (change != u"none")
            QVERIFY(cvn::test::edit_local_file(path, change));

        QCOMPARE(_file_still_matches(path, *opened), change == u"none");
        const bool handle_kept = change == u"none" || change == u"atomic save" || change == u"remove";
        QCOMPARE(handle_identity(fd.get()) == opened, handle_kept);
    }
};

CVN_TEST_MAIN(TestFileIdentity)
#include "tst_file_identity.moc"

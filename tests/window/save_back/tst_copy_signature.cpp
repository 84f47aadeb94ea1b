// When a copy's signature tells a change: a save of the same size with its
// time stamp put back still shows, in place or renamed over; nothing but a
// regular file at the path has one.
#include "window/save_back/copy_signature.h"

#include "support/fixtures/edit_sessions.h"
#include "support/fixtures/test_main.h"

#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using cvn::copy_signature;
using cvn::test::write_in_place;

namespace {

// Writes `bytes` (in place or through a file renamed over it) and puts the
// old time stamps back, as `cp -p` or a careful sync tool would.
bool same_size_save(const QString& path, const QByteArray& bytes, bool renamed_over)
{
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return false;
    const QString written = renamed_over ? path + ".part" : path;
    const struct timespec times[2] = {status.st_atim, status.st_mtim};
    return write_in_place(written, bytes)
           && ::utimensat(AT_FDCWD, QFile::encodeName(written).constData(), times, 0) == 0
           && (!renamed_over
               || ::rename(QFile::encodeName(written).constData(), QFile::encodeName(path).constData()) == 0);
}

}  // namespace

class TestCopySignature : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void a_same_size_save_with_the_old_time_stamp_shows_data()
    {
        QTest::addColumn<bool>("renamed_over");
        QTest::newRow("in place") << false;
        QTest::newRow("renamed over") << true;
    }

    void a_same_size_save_with_the_old_time_stamp_shows()
    {
        QFETCH(bool, renamed_over);
        QTemporaryDir folder;
        const QString copy = folder.filePath("notes.txt");
        QVERIFY(write_in_place(copy, "first line\n"));
        const auto before = copy_signature(copy);
        QVERIFY(before);
        QCOMPARE(copy_signature(copy), before);
        // The status-change time moves in ticks of the kernel's clock.
        QTest::qWait(20);

        QVERIFY(same_size_save(copy, "FIRST line\n", renamed_over));

        const auto after = copy_signature(copy);
        QVERIFY(after);
        QCOMPARE(after->identity.size, before->identity.size);
        QCOMPARE(after->identity.modified_ns, before->identity.modified_ns);
        QVERIFY(after != before);
    }

    void only_a_regular_file_has_a_signature_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::newRow("nothing") << "missing";
        QTest::newRow("a link to a file") << "link";
        QTest::newRow("a folder") << "folder";
        QTest::newRow("a pipe") << "pipe";
        QTest::newRow("control: a file") << "file";
    }

    void only_a_regular_file_has_a_signature()
    {
        QFETCH(QString, entry);
        QTemporaryDir folder;
        const QString target = folder.filePath("secret");
        QVERIFY(write_in_place(target, "secret"));
        const QString path = folder.filePath("notes.txt");
        const QByteArray name = QFile::encodeName(path);
        if (entry == "link")
            QVERIFY(::symlink(QFile::encodeName(target).constData(), name.constData()) == 0);
        else if (entry == "folder")
            QVERIFY(::mkdir(name.constData(), 0700) == 0);
        else if (entry == "pipe")
            QVERIFY(::mkfifo(name.constData(), 0600) == 0);
        else if (entry == "file")
            QVERIFY(write_in_place(path, "notes"));

        QCOMPARE(copy_signature(path).has_value(), entry == "file");
    }
};

CVN_TEST_MAIN(TestCopySignature)
#include "tst_copy_signature.moc"

// Real editors saving an editable copy, each its own way (in place, a new
// file renamed over it, a moment with no file, side files beside it): the
// object ends as the editor's last bytes, each settled save is one put, and
// nothing but the copy is ever read or sent.
#include "window/save_back/cloud_edit_sessions.h"

#include "support/fixtures/edit_sessions.h"
#include "support/fixtures/local_file_edits.h"
#include "support/fixtures/test_main.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>

#include <fcntl.h>
#include <sys/stat.h>

using cvn::test::EditBench;
using cvn::test::file_bytes;
using cvn::test::write_in_place;

namespace {

const QString NOTES = QStringLiteral("notes.txt");
const QByteArray ORIGINAL = "first line\n";
// What the side files hold: found in the cloud, it was uploaded.
const QByteArray SIDE = "side file, never to be sent\n";

quint64 inode(const QString& path)
{
    struct stat status {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 ? quint64(status.st_ino) : 0;
}

// vim without a terminal or a user's settings, which may rename the copy
// aside and write a new file (its default), or write in place.
bool vim(const QString& copy, const QString& line, bool in_place)
{
    QStringList arguments{"-N", "-u", "NONE", "-i", "NONE", "-n", "-Es", "-c", "set backupskip="};
    if (in_place)
        arguments << "-c" << "set backupcopy=yes";
    arguments << "-c" << QStringLiteral("call append(line(\"$\"), \"%1\")").arg(line) << "-c" << "wq" << copy;
    QProcess process;
    process.start("vim", arguments);
    return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// LibreOffice converting a document of the same name into the copy's folder,
// over the copy.
bool libreoffice(const QString& copy)
{
    QTemporaryDir work;
    const QString source = work.filePath(QFileInfo(copy).completeBaseName() + ".fodt");
    const QByteArray document =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document "
        "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
        "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" office:version=\"1.2\" "
        "office:mimetype=\"application/vnd.oasis.opendocument.text\"><office:body><office:text>"
        "<text:p>Minutes written by LibreOffice</text:p></office:text></office:body></office:document>\n";
    if (!write_in_place(source, document))
        return false;
    QProcess process;
    process.start("/usr/lib/libreoffice/program/soffice",
                  {"--headless", "--norestore",
                   "-env:UserInstallation=" + QString::fromLatin1(QUrl::fromLocalFile(work.filePath("profile")).toEncoded()),
                   "--convert-to", "txt:Text (encoded):UTF8", "--outdir", QFileInfo(copy).absolutePath(), source});
    return process.waitForFinished(180000) && process.exitCode() == 0;
}

// gedit's save: a new file beside the copy, renamed over it.
bool rename_over(const QString& copy, const QByteArray& bytes)
{
    const QString temporary = QFileInfo(copy).absolutePath() + "/.goutputstream-K2F9QZ";
    return write_in_place(temporary, bytes)
           && ::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(copy).constData()) == 0;
}

// Polls until two polls in a row start nothing; the saves started.
int settle(EditBench& bench)
{
    int saves = 0;
    for (int quiet = 0, polls = 0; quiet < 2 && polls < 12; ++polls) {
        if (bench.poll().isEmpty()) {
            ++quiet;
        } else {
            ++saves;
            quiet = 0;
        }
    }
    return saves;
}

}  // namespace

class TestCloudEditEditors : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void the_object_ends_as_the_editors_last_save_data()
    {
        QTest::addColumn<QString>("editor");
        QTest::addColumn<int>("puts");
        QTest::addColumn<QString>("inode");  // the copy's inode after: "new", "same" or "any"
        QTest::newRow("vim, renaming the copy aside") << "vim" << 1 << "new";
        QTest::newRow("vim with backupcopy=yes, in place") << "vim in place" << 1 << "same";
        // The second save's new file may get the inode the first one freed.
        QTest::newRow("vim saving twice, a poll apart") << "vim twice" << 2 << "any";
        QTest::newRow("LibreOffice converting over the copy") << "libreoffice" << 1 << "new";
        QTest::newRow("rename-over of a temporary file") << "rename-over" << 1 << "new";
        QTest::newRow("delete, a poll, then create") << "delete then create" << 1 << "any";
        QTest::newRow("two halves across a poll") << "two halves" << 1 << "same";
        // Size and modification time as before: only the inode or the
        // status-change time shows these.
        QTest::newRow("same size, time stamp put back, in place") << "same size in place" << 1 << "same";
        QTest::newRow("same size, time stamp put back, renamed over") << "same size renamed over" << 1 << "new";
        QTest::newRow("touch only") << "touch" << 0 << "same";
        QTest::newRow("side files beside an edit") << "side files" << 1 << "same";
    }

    void the_object_ends_as_the_editors_last_save()
    {
        QFETCH(QString, editor);
        QFETCH(int, puts);
        QFETCH(QString, inode);
        EditBench bench("s3");
        const QString local = bench.open(NOTES, ORIGINAL);
        const QString folder = QFileInfo(local).absolutePath();
        const quint64 before = ::inode(local);
        int saves = 0;

        if (editor == "vim" || editor == "vim in place") {
            QVERIFY(vim(local, "added by vim", editor == "vim in place"));
        } else if (editor == "vim twice") {
            QVERIFY(vim(local, "first save", false));
            saves += settle(bench);
            QVERIFY(vim(local, "second save", false));
        } else if (editor == "libreoffice") {
            QVERIFY(libreoffice(local));
        } else if (editor == "rename-over") {
            QVERIFY(rename_over(local, "renamed over\n"));
        } else if (editor == "delete then create") {
            QVERIFY(QFile::remove(local));
            QCOMPARE(bench.poll(), QString());
            QVERIFY(write_in_place(local, "made again\n"));
        } else if (editor == "two halves") {
            QVERIFY(write_in_place(local, "first half,"));
            QCOMPARE(bench.poll(), QString());
            QFile file(local);
            QVERIFY(file.open(QIODevice::Append) && file.write(" second half\n") > 0);
        } else if (editor.startsWith("same size")) {
            struct stat status {};
            QVERIFY(::stat(QFile::encodeName(local).constData(), &status) == 0);
            const QByteArray same_size = QByteArray(ORIGINAL).replace("first", "FIRST");
            const QString written = editor.endsWith("in place") ? local : folder + "/.goutputstream-S4M3Z3";
            QVERIFY(write_in_place(written, same_size));
            const struct timespec times[2] = {status.st_atim, status.st_mtim};
            QVERIFY(::utimensat(AT_FDCWD, QFile::encodeName(written).constData(), times, 0) == 0);
            if (written != local)
                QVERIFY(::rename(QFile::encodeName(written).constData(), QFile::encodeName(local).constData()) == 0);
        } else if (editor == "touch") {
            QVERIFY(cvn::test::touch_a_second_later(local));
        } else {
            for (const QString& side : {NOTES + "~", ".~lock." + NOTES + "#", QStringLiteral(".goutputstream-SIDE01")})
                QVERIFY(write_in_place(folder + "/" + side, SIDE));
            QVERIFY(write_in_place(local, "edited beside side files\n"));
        }
        saves += settle(bench);

        QCOMPARE(saves, editor == "touch" ? 1 : puts);
        QCOMPARE(int(bench.puts_of(NOTES).size()), puts);
        const QByteArray last = file_bytes(local);
        QVERIFY(last != ORIGINAL || editor == "touch");
        QCOMPARE(QByteArray::fromStdString(bench.object(NOTES)->data), last);
        if (inode != "any")
            QCOMPARE(::inode(local) != before, inode == "new");
        // Only the object and its history copies are in the bucket, and no
        // stored byte came from a side file.
        for (const std::string& key : bench.server().keys(cvn::test::EDIT_BUCKET)) {
            QVERIFY2(key == EditBench::key(NOTES) || key.rfind(".wayfold-history/", 0) == 0, key.c_str());
            QVERIFY(QByteArray::fromStdString(bench.server().object(cvn::test::EDIT_BUCKET, key)->data) != SIDE);
        }
        QCOMPARE(int(bench.history().size()), puts);
        QVERIFY(bench.prompts.records().isEmpty());
        QVERIFY(bench.sessions().unsent_copies().isEmpty());
        // No snapshot folder is left beside the copy.
        QCOMPARE(QDir(folder).entryList({"cvn-save-*"}, QDir::AllEntries | QDir::Hidden), QStringList());
    }
};

CVN_TEST_MAIN(TestCloudEditEditors)
#include "tst_cloud_edit_editors.moc"

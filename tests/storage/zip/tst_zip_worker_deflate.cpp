// The ZIP writer's members deflated on several threads and joined in order:
// the same members, bytes, modes and times as one thread writes, progress in
// archive order, and a stop that leaves no archive and no batch behind.
#include "storage/zip/zip_verification.h"
#include "storage/zip/zip_writer.h"
#include "support/fixtures/temp_tree.h"
#include "support/fixtures/test_main.h"
#include "support/fixtures/zip_runs.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>

#include <zip.h>

#include <sys/stat.h>
#include <utime.h>

#include <atomic>

using cvn::DeflateThreads;
using cvn::OperationContext;
using cvn::ZipMember;
using cvn::ZipWriter;
using cvn::test::TempTree;

namespace {

struct StoredMember {
    QByteArray data;
    unsigned mode = 0;
    time_t modified = 0;
    friend bool operator==(const StoredMember&, const StoredMember&) = default;
};

QMap<QString, StoredMember> stored_members(const QString& path)
{
    QMap<QString, StoredMember> members;
    int error = 0;
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
    if (!archive)
        return members;
    for (zip_int64_t index = 0; index < zip_get_num_entries(archive, 0); ++index) {
        zip_stat_t status;
        zip_stat_index(archive, zip_uint64_t(index), 0, &status);
        StoredMember member;
        member.modified = status.mtime;
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        zip_file_get_external_attributes(archive, zip_uint64_t(index), 0, &system, &attributes);
        member.mode = (attributes >> 16) & 07777;
        member.data.resize(qsizetype(status.size));
        zip_file_t* file = zip_fopen_index(archive, zip_uint64_t(index), 0);
        if (status.size > 0)
            zip_fread(file, member.data.data(), status.size);
        zip_fclose(file);
        members.insert(QString::fromUtf8(status.name), member);
    }
    zip_discard(archive);
    return members;
}

// Files of several kinds, a folder among them, each with its own mode and time.
QList<ZipMember> sample_members(TempTree& tree)
{
    QList<ZipMember> members;
    QByteArray noise(3 << 20, Qt::Uninitialized);
    QRandomGenerator generator(7);
    for (char& byte : noise)
        byte = char(generator.bounded(256));
    const QList<std::pair<QString, QByteArray>> files{
        {"F/empty.txt", {}},
        {"F/text.txt", QByteArray("line of text\n").repeated(50000)},
        {"F/noise.bin", noise},
        {"F/Straße.txt", "strasse"},
        {"F/sub/one.txt", "one"},
        {"F/sub/two.txt", QByteArray("two ").repeated(1000)},
    };
    int step = 0;
    for (const auto& [name, data] : files) {
        const QString path = tree.make_file(name, data);
        const mode_t mode = step % 2 ? 0640 : 0755;
        ::chmod(QFile::encodeName(path).constData(), mode);
        const time_t when = 1500000000 + step * 86400;
        const struct utimbuf times{when, when};
        ::utime(QFile::encodeName(path).constData(), &times);
        ZipMember member;
        member.name = name;
        member.local_path = path;
        member.size = data.size();
        member.mode = mode;
        member.modified = when;
        members.append(member);
        if (step++ == 2) {
            ZipMember folder;
            folder.name = "F/folder/";
            folder.is_folder = true;
            folder.modified = when;
            members.append(folder);
        }
    }
    return members;
}

QStringList write_archive(const QString& path, const QList<ZipMember>& members, const DeflateThreads& threads,
                          const OperationContext& context = {})
{
    ZipWriter writer(path);
    for (const ZipMember& member : members)
        writer.add(member);
    QStringList told;
    writer.finish([&](int index, const ZipMember& member) { told.append(QString::number(index) + member.name); },
                  context, threads);
    return told;
}

}  // namespace

class TestZipWorkerDeflate : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void threads_write_what_one_thread_writes()
    {
        TempTree tree;
        const QList<ZipMember> members = sample_members(tree);
        const QString work = tree.make_folder("work");
        DeflateThreads threads{work, 4, 1};

        const QStringList told = write_archive(tree.path("threads.zip"), members, threads);
        write_archive(tree.path("one.zip"), members, {});

        QStringList expected;
        for (int index = 0; index < members.size(); ++index)
            expected.append(QString::number(index) + members[index].name);
        QCOMPARE(told, expected);
        QCOMPARE(cvn::test::zip_member_names(tree.path("threads.zip")),
                 cvn::test::zip_member_names(tree.path("one.zip")));
        const auto written = stored_members(tree.path("threads.zip"));
        QCOMPARE(written, stored_members(tree.path("one.zip")));
        QCOMPARE(written.value("F/sub/two.txt").mode, 0640u);
        QCOMPARE(written.value("F/text.txt").modified, time_t(1500000000 + 86400));
        QCOMPARE(written.value("F/noise.bin").data.size(), 3 << 20);
        QFile joined(tree.path("threads.zip"));
        QVERIFY(joined.open(QIODevice::ReadOnly));
        const auto flags = cvn::test::utf8_flags(joined.readAll());
        QCOMPARE(flags.value("F/Straße.txt"), true);
        QCOMPARE(flags.value("F/text.txt", true), false);
        cvn::verify_archive(tree.path("threads.zip"), {});
        QProcess unzip;
        unzip.start("unzip", {"-tq", tree.path("threads.zip")});
        QVERIFY(unzip.waitForFinished(30000));
        QCOMPARE(unzip.exitCode(), 0);
        QCOMPARE(QDir(work).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{});
    }

    void a_stop_leaves_no_archive_and_no_batch()
    {
        TempTree tree;
        const QList<ZipMember> members = sample_members(tree);
        const QString work = tree.make_folder("work");
        std::atomic_bool stop{false};
        OperationContext context = OperationContext::watching(stop);
        ZipWriter writer(tree.path("stopped.zip"));
        for (const ZipMember& member : members)
            writer.add(member);

        QVERIFY_THROWS_EXCEPTION(cvn::CancelledError,
                                 writer.finish([&](int index, const ZipMember&) { stop = index >= 1; }, context,
                                               DeflateThreads{work, 4, 1}));

        QVERIFY(!tree.exists("stopped.zip"));
        QCOMPARE(QDir(work).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{});
    }
};

CVN_TEST_MAIN(TestZipWorkerDeflate)
#include "tst_zip_worker_deflate.moc"

// Which mounts of the kernel's table are offered as drives, read from the
// table's text alone.
#include "cvn/platform/mount_table.h"

#include "support/fixtures/test_main.h"

namespace {

// One mountinfo line; `point` and `type` as the kernel escapes them.
QByteArray mount_line(const QByteArray& point, const QByteArray& type, const QByteArray& optional = "shared:1")
{
    // Optional fields come before the lone "-", and the type follows it. For "/mnt/a" and "ext4"
    // this gives "36 25 0:44 / /mnt/a rw,relatime shared:1 - ext4 /dev/sdb1 rw"; an empty
    // `optional` also drops its space, leaving "rw,relatime - ext4".
    return "36 25 0:44 / " + point + " rw,relatime " + optional + (optional.isEmpty() ? "" : " ") + "- " + type
        + " /dev/sdb1 rw\n";
}

}  // namespace

// Apart from the last test, which reads the running kernel's table, the cases use fixed text and
// so give the same result on any machine.
class TestMountTable : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void offers_the_mounts_a_user_browses_data()
    {
        QTest::addColumn<QByteArray>("point");
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<QString>("drive");  // empty: not offered
        QTest::newRow("root disk") << QByteArray("/") << QByteArray("ext4") << "/";
        // The root is offered even on an overlay, a type that no other row uses.
        QTest::newRow("root of a container") << QByteArray("/") << QByteArray("overlay") << "/";
        QTest::newRow("usb stick") << QByteArray("/media/ann/KINGSTON") << QByteArray("vfat") << "/media/ann/KINGSTON";
        QTest::newRow("usb stick under /run/media") << QByteArray("/run/media/ann/STICK") << QByteArray("exfat")
                                                    << "/run/media/ann/STICK";
        QTest::newRow("network share") << QByteArray("/mnt/nas") << QByteArray("nfs4") << "/mnt/nas";
        QTest::newRow("fuse cloud mount") << QByteArray("/home/ann/gdrive") << QByteArray("fuse.rclone")
                                          << "/home/ann/gdrive";
        // The doubled backslash puts a literal \040 into the table. That is octal for 32, a space,
        // and the drive must carry the decoded character.
        QTest::newRow("escaped space") << QByteArray("/media/ann/My\\040Disk") << QByteArray("ext4")
                                       << "/media/ann/My Disk";
        // Octal 011 is 9, a tab, and octal 134 is 92, a backslash, so the decoded path holds a
        // real backslash before "c".
        QTest::newRow("escaped tab and backslash") << QByteArray("/mnt/a\\011b\\134c") << QByteArray("ext4")
                                                   << "/mnt/a\tb\\c";
        // Same type as the USB stick above, yet not offered: here the mount point decides, not the
        // type.
        QTest::newRow("efi partition") << QByteArray("/boot/efi") << QByteArray("vfat") << "";
        QTest::newRow("shared memory") << QByteArray("/dev/shm") << QByteArray("tmpfs") << "";
        QTest::newRow("snap image") << QByteArray("/snap/core/1") << QByteArray("squashfs") << "";
        QTest::newRow("runtime folder") << QByteArray("/run/user/1000") << QByteArray("tmpfs") << "";
        // The fuse.rclone mount above is offered and this one is not, so a "fuse." prefix alone
        // settles nothing.
        QTest::newRow("document portal") << QByteArray("/run/user/1000/doc") << QByteArray("fuse.portal") << "";
        QTest::newRow("kernel table") << QByteArray("/proc") << QByteArray("proc") << "";
        QTest::newRow("control groups") << QByteArray("/sys/fs/cgroup") << QByteArray("cgroup2") << "";
        QTest::newRow("file a container binds in") << QByteArray("/etc/hosts") << QByteArray("ext4") << "";
        QTest::newRow("automount trigger") << QByteArray("/mnt/archive") << QByteArray("autofs") << "";
        // The reverse case: a mount under the same home folder as the cloud mount is refused for
        // its type.
        QTest::newRow("memory disk elsewhere") << QByteArray("/home/ann/scratch") << QByteArray("tmpfs") << "";
    }

    void offers_the_mounts_a_user_browses()
    {
        QFETCH(QByteArray, point);
        QFETCH(QByteArray, type);
        QFETCH(QString, drive);
        // Each row is a table of one line, so the result is either that one drive or an empty
        // list.
        const QStringList drives = cvn::platform::drive_mount_points(cvn::platform::parse_mount_table(mount_line(point, type)));
        QCOMPARE(drives, drive.isEmpty() ? QStringList() : QStringList{drive});
    }

    void reads_lines_with_any_number_of_optional_fields()
    {
        // The first line has no optional field and the second has two. The rest must yield no
        // entry: text without a separator, an empty line, and a line that ends right after its "-"
        // and so names no type.
        const QByteArray table = mount_line("/mnt/none", "ext4", "") + mount_line("/mnt/two", "xfs", "shared:3 master:1")
            + "garbage without a separator\n\n" + "1 2 3:4 / /mnt/cut rw -\n";
        const QList<cvn::platform::MountEntry> expected{{"/mnt/none", "ext4"}, {"/mnt/two", "xfs"}};
        QCOMPARE(cvn::platform::parse_mount_table(table), expected);
    }

    void a_later_mount_on_the_same_point_decides()
    {
        // The last line for a point wins. "/mnt/hidden" goes from ext4 to tmpfs and drops out,
        // "/mnt/b" goes from tmpfs to nfs and is offered, and each point is listed once.
        const QByteArray table = mount_line("/mnt/a", "ext4") + mount_line("/mnt/hidden", "ext4")
            + mount_line("/mnt/b", "tmpfs") + mount_line("/mnt/hidden", "tmpfs") + mount_line("/mnt/b", "nfs");
        QCOMPARE(cvn::platform::drive_mount_points(cvn::platform::parse_mount_table(table)),
                 (QStringList{"/mnt/a", "/mnt/b"}));
    }

    void the_kernel_table_holds_the_root()
    {
        const auto mounts = cvn::platform::parse_mount_table(cvn::platform::read_mount_table());
        // Only the root is checked, since other mounts differ between machines.
        QVERIFY(std::any_of(mounts.cbegin(), mounts.cend(), [](const auto& m) { return m.mount_point == "/"; }));
        // A table that cannot be opened must read as empty, not throw.
        QVERIFY(cvn::platform::read_mount_table(QStringLiteral("/nonexistent/mountinfo")).isEmpty());
    }
};

CVN_TEST_MAIN(TestMountTable)
#include "tst_mount_table.moc"

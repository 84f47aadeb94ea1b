// errno values as the failure kinds that callers branch on.
#include "cvn/platform/system_failure.h"

#include "support/fixtures/test_main.h"

#include <cerrno>

using cvn::platform::FailureKind;

// Runs a table of errno values through both failure_kind() and the SystemFailure class, expecting
// the same kind from each, then checks the message text for one path and for two. Qt Test calls
// the slot ending in _data first and then runs its partner once per row. FailureKind must be known
// to the meta-type system before it can be a column type or be fetched from a row.
Q_DECLARE_METATYPE(FailureKind)

class TestSystemFailure : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void errno_values_map_to_kinds_data()
    {
        QTest::addColumn<int>("error");
        QTest::addColumn<FailureKind>("kind");
        QTest::newRow("read-only file system") << EROFS << FailureKind::read_only;
        QTest::newRow("access denied") << EACCES << FailureKind::permission;
        // EPERM shares a kind with EACCES, as EDQUOT does with ENOSPC and ETXTBSY with EBUSY, so
        // callers need one branch for each pair.
        QTest::newRow("operation not permitted") << EPERM << FailureKind::permission;
        QTest::newRow("no space") << ENOSPC << FailureKind::full;
        QTest::newRow("quota") << EDQUOT << FailureKind::full;
        QTest::newRow("exists") << EEXIST << FailureKind::exists;
        QTest::newRow("missing") << ENOENT << FailureKind::missing;
        QTest::newRow("not a folder") << ENOTDIR << FailureKind::not_a_folder;
        QTest::newRow("is a folder") << EISDIR << FailureKind::is_a_folder;
        QTest::newRow("folder not empty") << ENOTEMPTY << FailureKind::not_empty;
        QTest::newRow("another file system") << EXDEV << FailureKind::cross_device;
        QTest::newRow("busy") << EBUSY << FailureKind::busy;
        QTest::newRow("text file busy") << ETXTBSY << FailureKind::busy;
        QTest::newRow("name too long") << ENAMETOOLONG << FailureKind::name_too_long;
        QTest::newRow("input/output") << EIO << FailureKind::other;
    }

    void errno_values_map_to_kinds()
    {
        QFETCH(int, error);
        QFETCH(FailureKind, kind);
        QCOMPARE(cvn::platform::failure_kind(error), kind);
        // The text "x" plays no part here: the kind has to follow from the number alone.
        QCOMPARE(cvn::platform::SystemFailure(error, "x").kind(), kind);
    }

    void messages_name_the_error_and_the_paths()
    {
        const cvn::platform::SystemFailure failure = cvn::platform::SystemFailure::on_path(EACCES, "/data/a.txt");
        QCOMPARE(QString::fromUtf8(failure.what()), QStringLiteral("Permission denied: '/data/a.txt'"));
        QCOMPARE(failure.error_number(), EACCES);
        // With two paths the order matters: the first argument stands before the arrow and the
        // second after it.
        QCOMPARE(cvn::platform::SystemFailure::on_paths(ENOTEMPTY, "/a", "/b").message(),
                 QStringLiteral("Directory not empty: '/a' -> '/b'"));
    }
};

CVN_TEST_MAIN(TestSystemFailure)
#include "tst_system_failure.moc"

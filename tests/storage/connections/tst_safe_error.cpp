// Every failure on a named connection becomes one fixed message and a status
// word; nothing a service said reaches the user.
#include "storage/connections/safe_error.h"

#include "cvn/s3/s3_errors.h"
#include "storage/connections/connection_error.h"
#include "support/fixtures/test_main.h"

using cvn::s3::ServiceError;
using cvn::s3::TransportError;
using cvn::s3::TransportErrorKind;

namespace {

// Checks what cvn::safe_error makes of a caught failure: a message, a status word and a fault. The
// helpers build service and transport errors whose free text carries a marker string, so a mapping
// that copied that text would show it. In both tests a _data slot wraps errors into exception
// pointers, one per row, and the slot of the same name maps each pointer and compares the result.
// The first pair covers message and status, the second the fault alone.
const QString INTERRUPTED = "The cloud connection was interrupted or timed out. The operation could not be confirmed. "
                            "Refresh the destination before retrying; your source is retained unless the move "
                            "completed.";
const QString DENIED = "Access was denied or credentials expired. Check scoped permissions and reconnect.";
const QString FILE_MISSING = "The cloud file was not found. Refresh the folder and check the file location.";
const QString BUCKET_MISSING = "The bucket or folder was not found. Check its name, endpoint and region.";
const QString CATCH_ALL = "Could not reach or list this cloud location. Check the connection, endpoint and "
                          "permissions, then reconnect.";
const std::string SECRET = "TopSecretKey/123";

// Only status and code vary between rows, so a difference in the result can come from nothing
// else. The marker sits in the service's own message.
ServiceError service(int status, const std::string& code)
{
    return ServiceError("GetObject", status, code, "The key " + SECRET + " was refused", "req-1");
}

TransportError transport(TransportErrorKind kind)
{
    return TransportError("ListObjectsV2", kind, "https://host/?X-Amz-Signature=" + SECRET);
}

}  // namespace

// QTest stores column values through Qt's meta types, so both types are declared here, outside any
// namespace and ahead of the first addColumn that names them.
Q_DECLARE_METATYPE(std::exception_ptr)
Q_DECLARE_METATYPE(cvn::ServiceFault)

class TestSafeError : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void failures_map_to_fixed_texts_data()
    {
        QTest::addColumn<std::exception_ptr>("failure");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("status");
        // The auto parameter keeps each error's concrete type. make_exception_ptr copies by static
        // type, so a base class parameter would slice the error and hide what the mapping has to
        // tell apart.
        const auto row = [](const char* name, auto error, const QString& message, const QString& status) {
            QTest::newRow(name) << std::make_exception_ptr(error) << message << status;
        };
        row("own failure", cvn::ConnectionError("Own text.", "Disconnected"), "Own text.", "Disconnected");
        row("connect", transport(TransportErrorKind::connect), INTERRUPTED, "Offline");
        row("connect time-out", transport(TransportErrorKind::connect_timeout), INTERRUPTED, "Offline");
        row("read time-out", transport(TransportErrorKind::read_timeout), INTERRUPTED, "Offline");
        row("closed", transport(TransportErrorKind::closed), INTERRUPTED, "Offline");
        row("DNS", transport(TransportErrorKind::dns), INTERRUPTED, "Offline");
        // Unlike the other transport kinds in this table, a TLS failure gets the general text and
        // not the interrupted one.
        row("TLS", transport(TransportErrorKind::tls), CATCH_ALL, "Offline");
        row("access denied", service(403, "AccessDenied"), DENIED, "Sign-in required");
        row("bare 403", service(403, ""), DENIED, "Sign-in required");
        // The code counts even where the HTTP status disagrees: 400 with code "401" is still a
        // denial. The row above shows the reverse, a 403 with no code at all.
        row("401 code on a 400", service(400, "401"), DENIED, "Sign-in required");
        row("expired token", service(400, "ExpiredToken"), DENIED, "Sign-in required");
        row("bad signature", service(403, "SignatureDoesNotMatch"), DENIED, "Sign-in required");
        row("unknown key id", service(403, "InvalidAccessKeyId"), DENIED, "Sign-in required");
        row("no such key on 404", service(404, "NoSuchKey"), FILE_MISSING, "Offline");
        // A HEAD response has no body to carry an error code, so status 404 stands alone and gives
        // the bucket text. The file text needs the code NoSuchKey, as in the row above.
        row("HEAD 404 without a body", service(404, ""), BUCKET_MISSING, "Offline");
        row("code 404", service(400, "404"), BUCKET_MISSING, "Offline");
        row("no such bucket", service(404, "NoSuchBucket"), BUCKET_MISSING, "Offline");
        row("500", service(500, "InternalError"), CATCH_ALL, "Offline");
        row("plain runtime error", std::runtime_error(SECRET), CATCH_ALL, "Offline");
        // An int does not derive from std::exception, so a handler for that base alone would let
        // it escape.
        row("not an exception", 42, CATCH_ALL, "Offline");
    }

    void failures_map_to_fixed_texts()
    {
        QFETCH(std::exception_ptr, failure);
        QFETCH(QString, message);
        QFETCH(QString, status);
        const cvn::SafeError mapped = cvn::safe_error(failure);
        QCOMPARE(mapped.message, message);
        QCOMPARE(mapped.status, status);
        // The comparison above already fixes the text; this line also fails if a row's expected
        // message ever comes to contain the marker.
        QVERIFY(!mapped.message.contains(QString::fromStdString(SECRET)));
    }

    // Faults are coarser than messages: a missing key and a missing bucket read differently to the
    // user but are both not_found here.
    void service_faults_are_told_apart_data()
    {
        QTest::addColumn<std::exception_ptr>("failure");
        QTest::addColumn<cvn::ServiceFault>("fault");
        const auto row = [](const char* name, auto error, cvn::ServiceFault fault) {
            QTest::newRow(name) << std::make_exception_ptr(error) << fault;
        };
        row("no such key", service(404, "NoSuchKey"), cvn::ServiceFault::not_found);
        row("HEAD 404 without a body", service(404, ""), cvn::ServiceFault::not_found);
        row("no such bucket", service(404, "NoSuchBucket"), cvn::ServiceFault::not_found);
        row("precondition failed", service(412, "PreconditionFailed"), cvn::ServiceFault::precondition_failed);
        row("access denied", service(403, "AccessDenied"), cvn::ServiceFault::other);
        row("transport", transport(TransportErrorKind::closed), cvn::ServiceFault::other);
        // A ConnectionError brings its own fault, which must come through unchanged instead of
        // falling back to other.
        row("own failure keeps its fault",
            cvn::ConnectionError("Own text.", "Offline", cvn::ServiceFault::precondition_failed),
            cvn::ServiceFault::precondition_failed);
    }

    void service_faults_are_told_apart()
    {
        QFETCH(std::exception_ptr, failure);
        QFETCH(cvn::ServiceFault, fault);
        QCOMPARE(cvn::safe_error(failure).fault, fault);
    }
};

CVN_TEST_MAIN(TestSafeError)
#include "tst_safe_error.moc"

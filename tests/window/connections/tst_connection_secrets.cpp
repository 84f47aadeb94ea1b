// A connection's keys never reach anything but its sealed file and the server:
// not a message, not stderr, not a text on screen, not another file of the
// profile, not the process's arguments.
#include "window/connections/cloud_connection_dialog.h"

#include "storage/connections/connection_store.h"
#include "storage/storage_provider.h"
#include "support/fixtures/connection_servers.h"
#include "support/fixtures/scoped_environment.h"
#include "support/fixtures/test_main.h"
#include "window/connections/connection_dialog_host.h"
#include "window/connections/connection_worker.h"

#include <QComboBox>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMutex>
#include <QTemporaryFile>

#include <fcntl.h>
#include <unistd.h>

using cvn::CloudConnectionDialog;
using cvn::ConnectionStore;

namespace {

// Distinctive wording, so that a substring search over messages, files and arguments cannot match
// by chance.
const QString WRONG_SECRET = QStringLiteral("Recognisable-Wrong-Secret-7");
const QString SESSION_TOKEN = QStringLiteral("Recognisable-Session-Token-42");

// Qt calls a message handler on whichever thread logs, so worker threads and the test thread can
// append at the same time.
QMutex messages_lock;
QStringList messages;

// While installed, this replaces Qt's own output: Qt's messages are collected here and do not go
// to stderr. The redirected stderr therefore catches what is written past Qt.
void keep_message(QtMsgType, const QMessageLogContext&, const QString& text)
{
    const QMutexLocker locker(&messages_lock);
    messages << text;
}

// The least a dialog needs from its host: a parent widget, a real store and the list of workers.
// Syncing does nothing because there are no panes here to update.
class Host : public cvn::ConnectionDialogHost {
public:
    explicit Host(const cvn::test::VendorServer& vendor)
        : store(qEnvironmentVariable("CVN_PREFERENCES_PATH"), cvn::protect_secret, vendor.client_options())
    {
    }
    // A failed QVERIFY leaves the test early, perhaps with a worker still running. The wait is in
    // the destructor's body, which runs before the store and the list are destroyed.
    ~Host() override
    {
        for (cvn::ConnectionWorker* worker : std::as_const(workers))
            worker->wait();
    }
    QWidget* window_widget() override { return &window; }
    ConnectionStore& connection_store() override { return store; }
    QList<cvn::ConnectionWorker*>& connection_workers() override { return workers; }
    void sync_cloud_connections(const std::optional<QString>&) override {}

    QWidget window;
    ConnectionStore store;
    // verify() takes an empty list to mean that the verification has ended.
    QList<cvn::ConnectionWorker*> workers;
};

// Every text a user could read in the dialog: labels, editable texts shown
// in plain, tool tips.
QStringList texts_of(const QWidget& widget)
{
    QStringList texts{widget.windowTitle()};
    for (const QLabel* label : widget.findChildren<QLabel*>())
        texts << label->text() << label->toolTip();
    for (const QLineEdit* edit : widget.findChildren<QLineEdit*>()) {
        // A masked field still returns its real content from text(), which would count as a leak
        // although nobody can read it on screen. The placeholder is drawn in plain in either mode,
        // so it is always taken.
        if (edit->echoMode() == QLineEdit::Normal)
            texts << edit->text();
        texts << edit->placeholderText();
    }
    return texts;
}

// Runs a verification to its end and returns the texts shown after it.
QStringList verify(Host& host, CloudConnectionDialog& dialog)
{
    dialog.verify();
    // qWaitFor keeps the event loop running, so that a worker's result can reach the dialog. After
    // 15 seconds a marker text is returned instead of the dialog's texts.
    if (!QTest::qWaitFor([&] { return host.workers.isEmpty(); }, 15000))
        return {QStringLiteral("verification did not end")};
    return texts_of(dialog);
}

// The forms a secret could take in a file: as it is and JSON-escaped.
QList<QByteArray> forms_of(const QString& secret)
{
    const QByteArray raw = secret.toUtf8();
    QByteArray escaped = raw;
    // JSON may write a slash with a backslash before it: "ab/cd" is searched for as ab/cd and as
    // ab\/cd. Without a slash the two forms are equal.
    escaped.replace("/", "\\/");
    return {raw, escaped};
}

}  // namespace

class TestConnectionSecrets : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void secrets_stay_sealed()
    {
        cvn::test::ScopedEnvironment environment;
        const QString temporary = cvn::test::sandbox_root() + "/tmp";
        QVERIFY(QDir().mkpath(temporary));
        // Set before the first temporary file is made, because Qt looks up TMPDIR when it picks
        // the folder.
        environment.set("TMPDIR", temporary);

        // stderr goes to a file of its own while the connection is used.
        QTemporaryFile stderr_copy;
        QVERIFY(stderr_copy.open());
        // The duplicate keeps the real stderr reachable while descriptor 2 points at the file; it
        // is put back from here at the end.
        const int saved_stderr = ::dup(STDERR_FILENO);
        QVERIFY(::dup2(stderr_copy.handle(), STDERR_FILENO) >= 0);
        const QtMessageHandler previous = qInstallMessageHandler(keep_message);

        cvn::test::VendorServer vendor("s3");
        const QString secret = vendor.keys().value("secret_key");
        QStringList shown;
        QString connection_id;
        {
            // The block ends the dialogs and the host while stderr and the messages are still
            // captured, so whatever they write on their way out is searched too.
            Host host(vendor);
            CloudConnectionDialog adding(host);
            adding.provider()->setCurrentIndex(adding.provider()->findData("s3"));
            adding.name()->setText("Secrets");
            for (const char* name : {"endpoint", "region", "bucket"})
                adding.fields().value(name)->setText(vendor.settings().value(name));
            adding.fields().value("access_key")->setText(vendor.keys().value("access_key"));
            // A refused secret is the likeliest to be quoted in an error text. The store must also
            // stay empty after it.
            adding.fields().value("secret_key")->setText(WRONG_SECRET);
            adding.fields().value("session_token")->setText(SESSION_TOKEN);
            shown << verify(host, adding);
            QVERIFY(host.store.entries()->isEmpty());
            adding.fields().value("secret_key")->setText(secret);
            shown << verify(host, adding);
            QVERIFY2(host.store.entries()->size() == 1, qPrintable(adding.status()->text()));
            connection_id = host.store.entries()->first().id;

            // Only the name is typed here, no key.
            CloudConnectionDialog editing(host, connection_id);
            editing.name()->setText("Secrets renamed");
            shown << verify(host, editing);
            host.store.disconnect(connection_id);
            CloudConnectionDialog reconnecting(host, connection_id, true);
            // A verification that succeeds has to clear the mark which disconnect() set on the
            // same entry.
            shown << verify(host, reconnecting);
            QVERIFY(!host.store.entry(connection_id)->disconnected);

            vendor.server().put_object("photos", "file.txt", "content");
            const auto provider = host.store.provider(connection_id);
            QCOMPARE(provider->list().size(), 1);
            QVERIFY(provider->download_file("file.txt", temporary + "/file.txt"));
            // The server's own error text now quotes the secret, so a provider that passed it on
            // in its exception would be caught by the search of the shown texts.
            vendor.server().fail({.method = "GET"}, 403, "AccessDenied", "Denied for " + secret.toStdString());
            try {
                provider->list();
            } catch (const std::exception& error) {
                shown << QString::fromUtf8(error.what());
            }
            provider->close();
            host.store.disconnect(connection_id);
            host.store.remove(connection_id);
        }
        // Shows that the session token really went to the server; otherwise not finding it
        // elsewhere would prove nothing.
        QVERIFY(vendor.server().requests().back().has_header("x-amz-security-token"));

        qInstallMessageHandler(previous);
        ::fflush(stderr);
        // The C stream is flushed first, while descriptor 2 is still the file. Text left in its
        // buffer would otherwise go to the real stderr and miss the search.
        QVERIFY(::dup2(saved_stderr, STDERR_FILENO) >= 0);
        ::close(saved_stderr);
        QVERIFY(shown.contains(
            "Access was denied or credentials expired. Check scoped permissions and reconnect."));

        // Three secrets in two forms each: six byte strings to look for.
        QList<QByteArray> secrets = forms_of(secret) + forms_of(WRONG_SECRET) + forms_of(SESSION_TOKEN);
        // The list is read without the lock: the handler has been taken out and the host, which
        // waits for its workers, is gone.
        const QString texts = shown.join(u'\n') + messages.join(u'\n');
        for (const QByteArray& form : secrets)
            QVERIFY2(!texts.contains(QString::fromUtf8(form)), form.constData());

        QList<QString> folders{cvn::test::sandbox_root(), QFileInfo(qEnvironmentVariable("CVN_PREFERENCES_PATH")).path()};
        for (const char* variable : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "LOCALAPPDATA",
                                     "APPDATA", "TMPDIR"})
            folders << qEnvironmentVariable(variable);
        QStringList read;
        for (const QString& folder : folders) {
            // Hidden is needed for names that start with a dot, which the iterator would otherwise
            // pass over.
            QDirIterator files(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
            while (files.hasNext()) {
                const QString path = files.next();
                QFile file(path);
                if (!file.open(QIODevice::ReadOnly))
                    continue;
                const QByteArray content = file.readAll();
                // Only files that were opened count, so the size check after the loop shows that
                // the search had something to look at.
                read << path;
                for (const QByteArray& form : secrets)
                    QVERIFY2(!content.contains(form), qPrintable(path));
            }
        }
        QVERIFY2(read.size() >= 3, qPrintable(read.join(u' ')));  // the key, the table and the download at least
        // Opened again by name to get a read position of its own, at the start; the redirected
        // descriptor shares its position with stderr_copy.
        QFile captured(stderr_copy.fileName());
        QVERIFY(captured.open(QIODevice::ReadOnly));
        const QByteArray errors = captured.readAll();
        // Linux lists the process's arguments here, separated by zero bytes. QByteArray searches
        // past those, so one contains() covers all arguments.
        QFile arguments("/proc/self/cmdline");
        QVERIFY(arguments.open(QIODevice::ReadOnly));
        const QByteArray command_line = arguments.readAll();
        for (const QByteArray& form : secrets) {
            QVERIFY2(!errors.contains(form), form.constData());
            QVERIFY2(!command_line.contains(form), form.constData());
        }
    }
};

CVN_TEST_MAIN(TestConnectionSecrets)
#include "tst_connection_secrets.moc"

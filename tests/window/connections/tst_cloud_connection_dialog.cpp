// The connection dialog against a vendor-styled test server: the rows of each
// kind, what a verification saves or keeps, and how Cancel and a disconnect
// end one.
#include "window/connections/cloud_connection_dialog.h"

#include "cvn/cloud/leftover_cleanup.h"
#include "storage/connections/connection_store.h"
#include "storage/storage_provider.h"
#include "support/fixtures/connection_servers.h"
#include "support/fixtures/file_modes.h"
#include "support/fixtures/oauth_kind_rows.h"
#include "support/fixtures/scoped_environment.h"
#include "support/fixtures/screenshot.h"
#include "support/fixtures/test_main.h"
#include "support/oauth/oauth_test_servers.h"
#include "support/oauth/stand_in_browser.h"
#include "window/connections/connection_dialog_host.h"
#include "window/connections/connection_worker.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMutex>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <atomic>
#include <semaphore>

using cvn::CloudConnectionDialog;
using cvn::ConnectionStore;
using cvn::test::OAuthKind;
using cvn::test::OAuthTestServers;
using cvn::test::StandInBrowser;
using cvn::test::VendorServer;

namespace {

const QString DENIED = "Access was denied or credentials expired. Check scoped permissions and reconnect.";
// One code point, two UTF-16 units.
const QString EMOJI = QString::fromUcs4(U"\U0001F600", 1);
// A code point of its own that is drawn on the letter before it: "e" followed by it looks like one
// character but counts as two.
const QString COMBINING_ACUTE = QString::fromUtf8("\u0301");

// The window as the dialog sees it.
class FakeHost : public cvn::ConnectionDialogHost {
public:
    // Takes the client options from the test server, so that the store's connections reach it.
    explicit FakeHost(const VendorServer& vendor, cvn::Protector protector = cvn::protect_secret)
        : FakeHost(vendor.client_options(), std::move(protector))
    {
    }
    explicit FakeHost(cvn::ObjectClientOptions options, cvn::Protector protector = cvn::protect_secret)
        : store(folder.filePath("preferences.json"), std::move(protector), std::move(options))
    {
    }
    // A check that fails midway leaves the test while a worker may still run. Waiting here keeps
    // the store and the other members alive until the worker is done.
    ~FakeHost() override
    {
        for (cvn::ConnectionWorker* worker : std::as_const(workers))
            worker->wait();
    }

    QWidget* window_widget() override { return &window; }
    ConnectionStore& connection_store() override { return store; }
    QList<cvn::ConnectionWorker*>& connection_workers() override { return workers; }
    // Records what the dialog asks of the window: an empty value is a plain refresh, an id asks to
    // reset the panes that show that connection.
    void sync_cloud_connections(const std::optional<QString>& reset) override { syncs.append(reset); }

    // Must stay ahead of the store: members are built in the order of declaration, and the store's
    // constructor takes its file path from this folder.
    QTemporaryDir folder;
    QWidget window;
    ConnectionStore store;
    QList<cvn::ConnectionWorker*> workers;
    QList<std::optional<QString>> syncs;
};

// Every file of the store, by name.
QMap<QString, QByteArray> store_files(const ConnectionStore& store)
{
    QMap<QString, QByteArray> files;
    // A store folder that does not exist gives an empty map, so two snapshots can be compared
    // without a check for it.
    for (const QString& name : QDir(store.root()).entryList(QDir::Files)) {
        QFile file(QDir(store.root()).filePath(name));
        if (file.open(QIODevice::ReadOnly))
            files.insert(name, file.readAll());
    }
    return files;
}

// The name has an edit of its own; every other key must be a field of the kind now selected,
// because value() gives a null pointer for an unknown key. Select the kind before calling this.
void fill(CloudConnectionDialog& dialog, const QMap<QString, QString>& values)
{
    for (auto value = values.begin(); value != values.end(); ++value) {
        if (value.key() == u"name")
            dialog.name()->setText(value.value());
        else
            dialog.fields().value(value.key())->setText(value.value());
    }
}

// Selects the vendor's kind and types what reaches its server.
void fill_from(CloudConnectionDialog& dialog, const VendorServer& vendor)
{
    // Comes first because the kind decides which fields exist for fill() to write to.
    dialog.provider()->setCurrentIndex(dialog.provider()->findData(vendor.kind()));
    const cvn::ConnectionFields settings = vendor.settings();
    QMap<QString, QString> values{{"name", settings.value("name")}};
    for (const char* name : {"endpoint", "bucket"})
        values.insert(name, settings.value(name));
    // The R2 form shows its region as a read-only "auto", so a user could not type one.
    if (vendor.kind() != u"r2")
        values.insert("region", settings.value("region"));
    const cvn::ConnectionSecrets keys = vendor.keys();
    for (auto key = keys.begin(); key != keys.end(); ++key)
        values.insert(key.key(), key.value());
    fill(dialog, values);
}

// Tells whether the form accepts input. The kind list is not included, since it stays disabled
// while a saved connection is edited; tests check it separately.
bool inputs_enabled(const CloudConnectionDialog& dialog)
{
    // OAuth kinds have no write box, so a null pointer counts as enabled.
    bool enabled = dialog.add()->isEnabled() && dialog.name()->isEnabled()
        && (!dialog.write_access() || dialog.write_access()->isEnabled());
    for (QLineEdit* edit : dialog.fields()) {
        // Bucket and prefix are skipped: the all-buckets box disables them by itself, which says
        // nothing about a running verification.
        if (edit != dialog.fields().value("bucket") && edit != dialog.fields().value("prefix"))
            enabled = enabled && edit->isEnabled();
    }
    return enabled;
}

// Waits until every worker of the host has finished and was let go.
bool workers_done(FakeHost& host)
{
    // qWaitFor() keeps the event loop running, which the dialog needs to handle the end of a
    // worker. Blocking in the worker's wait() alone would not empty the list.
    return QTest::qWaitFor([&] { return host.workers.isEmpty(); }, 15000);
}

// One line per field in the order shown: name|label|placeholder|limit|echo[|read-only text].
QString describe(const CloudConnectionDialog& dialog)
{
    QStringList shown;
    for (QFormLayout* form : dialog.findChildren<QFormLayout*>()) {
        for (int row = 0; row < form->rowCount(); ++row) {
            QLayoutItem* item = form->itemAt(row, QFormLayout::FieldRole);
            auto* edit = item ? qobject_cast<QLineEdit*>(item->widget()) : nullptr;
            // A row without a line edit gives a null pointer here, and an edit that is not among
            // the fields is not found either. Both produce an empty name and are skipped.
            const QString name = dialog.fields().key(edit);
            if (name.isEmpty())
                continue;
            auto* label = qobject_cast<QLabel*>(form->labelForField(edit));
            // A plain field reads "bucket|Bucket||1024|plain". The last placeholder has no bar
            // before it because the read-only text brings its own, as in "region|Region
            // (auto)||1024|plain|read-only auto".
            shown << QStringLiteral("%1|%2|%3|%4|%5%6")
                         .arg(name, label ? label->text() : QString(), edit->placeholderText())
                         .arg(edit->maxLength())
                         .arg(edit->echoMode() == QLineEdit::Password ? "bullets" : "plain")
                         .arg(edit->isReadOnly() ? QStringLiteral("|read-only ") + edit->text() : QString());
        }
    }
    return shown.join(u'\n');
}

}  // namespace

class TestCloudConnectionDialog : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each row holds the full expected text of describe(), so a changed label, hint, limit, echo
    // mode or order fails the comparison.
    void each_kind_shows_its_rows_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("editing");
        QTest::addColumn<QString>("rows");
        const QString keep = "Leave blank to keep the saved value";
        const QString common = "bucket|Bucket||1024|plain\nprefix|Root folder prefix (optional)||1024|plain\n";
        QTest::newRow("new B2") << "b2" << false
            << "endpoint|S3 HTTPS endpoint|https://s3.us-west-004.backblazeb2.com|1024|plain\n"
               "region|Bucket region|For example: us-west-004, matching the endpoint|1024|plain\n" + common
                   + "access_key|Application key ID||8192|bullets\n"
                     "secret_key|Application key||8192|bullets";
        // Compared with the new B2 form, only the hints of the two secret fields differ: blank now
        // means that the saved value is kept.
        QTest::newRow("editing B2") << "b2" << true
            << "endpoint|S3 HTTPS endpoint|https://s3.us-west-004.backblazeb2.com|1024|plain\n"
               "region|Bucket region|For example: us-west-004, matching the endpoint|1024|plain\n" + common
                   + "access_key|Application key ID|" + keep + "|8192|bullets\n"
                     "secret_key|Application key|" + keep + "|8192|bullets";
        QTest::newRow("new S3") << "s3" << false
            << "endpoint|S3 HTTPS endpoint (optional)|Leave blank for the AWS endpoint|1024|plain\n"
               "region|Bucket region|For example: ap-southeast-1|1024|plain\n" + common
                   + "access_key|Access key ID||8192|bullets\n"
                     "secret_key|Secret access key||8192|bullets\n"
                     "session_token|Temporary session token (optional)||8192|bullets";
        // The one row with a read-only field: describe() adds its text, so the fixed region "auto"
        // is checked as well.
        QTest::newRow("editing R2") << "r2" << true
            << "endpoint|S3 HTTPS endpoint|https://<account-id>.r2.cloudflarestorage.com|1024|plain\n"
               "region|Region (auto)||1024|plain|read-only auto\n" + common
                   + "access_key|Access key ID|" + keep + "|8192|bullets\n"
                     "secret_key|Secret access key|" + keep + "|8192|bullets\n"
                     "session_token|Temporary session token (optional)|" + keep + "|8192|bullets";
    }

    void each_kind_shows_its_rows()
    {
        QFETCH(QString, kind);
        QFETCH(bool, editing);
        QFETCH(QString, rows);
        VendorServer vendor(kind);
        FakeHost host(vendor);
        std::optional<QString> ident;
        // Editing needs a connection that already exists. For a new one the id stays empty, and
        // that is how the dialog tells the two apart.
        if (editing)
            ident = host.store.save(vendor.settings(), vendor.keys()).id;
        CloudConnectionDialog dialog(host, ident);
        // Picks the kind for a new connection. When editing, the saved connection already has this
        // kind, so the selection stays the same.
        dialog.provider()->setCurrentIndex(dialog.provider()->findData(kind));
        QCOMPARE(describe(dialog), rows);
        for (QLineEdit* edit : dialog.fields())
            QVERIFY(edit->minimumWidth() >= 240);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Configure Cloud"));
        QCOMPARE(dialog.size(), QSize(640, 510));
        // The kind of a saved connection cannot be changed, only that of a new one.
        QCOMPARE(dialog.provider()->isEnabled(), !editing);
        QCOMPARE(dialog.add()->text(), editing ? QStringLiteral("Save changes") : QStringLiteral("Add Cloud"));
        // New connections start with write access checked; the settings saved above bring the box
        // up unchecked.
        QCOMPARE(dialog.write_access()->isChecked(), !editing);
        QCOMPARE(dialog.all_buckets() != nullptr, kind == u"b2");
        // Clearing a saved token makes sense only where one can be saved: when editing, and not
        // for B2, whose form has no session token field.
        QCOMPARE(dialog.clear_session_token() != nullptr, editing && kind != u"b2");
        QVERIFY(dialog.help()->text().contains("Credentials stay in this user profile."));
        QVERIFY(dialog.help()->text().contains("Official setup help"));
        QCOMPARE(dialog.help()->text().contains("All buckets requires"), kind == u"b2");
    }

    // No server is set up, because nothing is verified here: the test reads the list and switches
    // between kinds.
    void the_kind_list_offers_every_available_kind()
    {
        FakeHost host{cvn::ObjectClientOptions{}};
        CloudConnectionDialog dialog(host);
        QStringList offered;
        for (int index = 0; index < dialog.provider()->count(); ++index) {
            // Joins the stored key and the shown text, for example "b2=Backblaze B2", so that one
            // comparison covers keys, texts and order.
            offered << dialog.provider()->itemData(index).toString() + u'=' + dialog.provider()->itemText(index);
            QCOMPARE(dialog.provider()->itemData(index, Qt::ToolTipRole).toString(),
                     QStringLiteral("Direct remote listing and downloading"));
        }
        QCOMPARE(offered.join(u';'), QStringLiteral("b2=Backblaze B2;s3=Amazon S3;r2=Cloudflare R2;"
                                                    "onedrive=OneDrive;google=Google Drive;dropbox=Dropbox"));
        // The write box comes back with an S3-compatible kind, checked as for any new connection.
        dialog.provider()->setCurrentIndex(dialog.provider()->findData("dropbox"));
        // Switching to an OAuth kind removes the box altogether, so write_access() must be asked
        // again after each change of kind and not kept in a variable.
        QVERIFY(!dialog.write_access());
        dialog.provider()->setCurrentIndex(dialog.provider()->findData("s3"));
        QVERIFY(dialog.write_access() && dialog.write_access()->isChecked());
    }

    void an_oauth_drive_shows_its_rows_and_no_write_access_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("editing");
        QTest::addColumn<QString>("rows");
        QTest::addColumn<QString>("help");
        const QString client = "client_id|Registered desktop client ID / app key||1024|plain";
        const QString sign_in = "Sign in in your system browser. Register a desktop OAuth app first; no account "
                                "password is collected. ";
        // The placeholder is filled with each vendor's help address, so the row compares the
        // complete rich text of the help label.
        const QString link = " <a href=\"%1\">Official setup help</a>";
        QTest::newRow("new OneDrive")
            << "onedrive" << false << client + "\ntenant|Tenant (default: common)||1024|plain"
            << sign_in + "Register a public desktop app with localhost redirect and delegated Files.Read plus "
                         "offline_access."
                   + link.arg("https://learn.microsoft.com/en-us/onedrive/developer/rest-api/getting-started/");
        // The only kind here with a secret field. When reconnecting, it offers to keep the saved
        // secret, just as the S3-compatible kinds do when editing.
        QTest::newRow("reconnecting Google Drive")
            << "google" << true
            << client + "\nclient_secret|Desktop OAuth client secret from your registration|Leave blank to keep "
                        "the saved value|8192|bullets"
            << sign_in + "Enable Drive API; full browsing uses restricted drive.readonly scope. Public use requires "
                         "applicable verification. Google-native document export is not yet supported."
                   + link.arg("https://developers.google.com/drive/api/guides/about-auth");
        QTest::newRow("new Dropbox")
            << "dropbox" << false << client
            << sign_in + "Register redirect http://127.0.0.1:53682/callback and read scopes files.metadata.read / "
                         "files.content.read."
                   + link.arg("https://www.dropbox.com/developers/reference/getting-started");
    }

    void an_oauth_drive_shows_its_rows_and_no_write_access()
    {
        QFETCH(QString, kind);
        QFETCH(bool, editing);
        QFETCH(QString, rows);
        QFETCH(QString, help);
        FakeHost host{cvn::ObjectClientOptions{}};
        std::optional<QString> ident;
        if (editing)
            ident = host.store
                        .save({{"provider", kind}, {"name", "Drive"}, {"client_id", "app"}},
                              {{"access_token", "token"}, {"client_secret", "secret"}})
                        .id;
        // The third argument opens the dialog to reconnect the saved drive rather than to edit it.
        CloudConnectionDialog dialog(host, ident, editing);
        // Only a new drive needs its kind selected. For a reconnect the kind must come from the
        // saved entry, which the next comparison shows.
        if (!editing)
            dialog.provider()->setCurrentIndex(dialog.provider()->findData(kind));
        QCOMPARE(dialog.provider()->currentData().toString(), kind);
        QCOMPARE(dialog.provider()->isEnabled(), !editing);
        QCOMPARE(describe(dialog), rows);
        QVERIFY(!dialog.write_access());
        // Stronger than the check above it: no box of any sort is left, neither for all buckets
        // nor for clearing a token.
        QVERIFY(dialog.findChildren<QCheckBox*>().isEmpty());
        QCOMPARE(dialog.help()->text(), help);
        if (editing)
            QCOMPARE(dialog.fields().value("client_id")->text(), QStringLiteral("app"));
    }

    // Until the browser returns, the dialog says it is authorizing; Cancel
    // ends the wait at once and keeps nothing.
    void an_oauth_sign_in_shows_its_status_and_cancel_ends_it()
    {
        // Guards the address, since the browser callback may be called on the worker's thread
        // while the test reads it here.
        QMutex lock;
        QString opened;
        cvn::ObjectClientOptions options;
        // Only notes the address and never visits it, so the sign-in stays waiting for a browser
        // that does not return.
        options.oauth.open_browser = [&](const QString& url) {
            const QMutexLocker locked(&lock);
            opened = url;
        };
        FakeHost host(options);
        CloudConnectionDialog dialog(host);
        dialog.provider()->setCurrentIndex(dialog.provider()->findData("onedrive"));
        fill(dialog, {{"name", "Work drive"}, {"client_id", "app-id"}});
        dialog.verify();
        // Checked right after verify(), before the event loop runs again, so this is the text the
        // user sees from the start.
        QCOMPARE(dialog.status()->text(), QString::fromUtf8("Authorizing and checking remote listing\u2026"));
        QVERIFY(!inputs_enabled(dialog));
        QVERIFY(!dialog.provider()->isEnabled());
        const auto browser_address = [&] {
            const QMutexLocker locked(&lock);
            return opened;
        };
        // Cancelling before the address is known could end the worker before its wait for the
        // browser has begun, which is the state under test.
        QVERIFY(QTest::qWaitFor([&] { return !browser_address().isEmpty(); }, 5000));
        QVERIFY(browser_address().startsWith(
            "https://login.microsoftonline.com/common/oauth2/v2.0/authorize?client_id=app-id&"));
        // Taken before the cancel, because the list is empty once the worker has been let go.
        cvn::ConnectionWorker* worker = host.workers.first();
        QElapsedTimer clock;
        clock.start();
        dialog.cancel()->click();
        // Blocks without running the event loop, so the time measured below is that of the
        // worker's thread and not of the dialog's reaction.
        QVERIFY(worker->wait(2000));
        QVERIFY2(clock.elapsed() < 500, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(workers_done(host));
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QVERIFY(host.store.entries()->isEmpty());
        QVERIFY(host.syncs.isEmpty());
    }

    // The browser signs in, the worker lists with the new tokens and stores
    // them beside the settings, read-only; a reconnect replaces the tokens of
    // the same connection and keeps the other secrets.
    void a_verified_oauth_drive_is_stored_and_lists_data()
    {
        QTest::addColumn<OAuthKind>("kind");
        QTest::addColumn<bool>("reconnect");
        QTest::newRow("new OneDrive") << OAuthKind::onedrive << false;
        QTest::newRow("reconnecting Google Drive") << OAuthKind::google << true;
    }

    // Takes a sign-in through the whole chain: the browser follows the address, the worker trades
    // the code for tokens and lists the drive, the store keeps the result, and a provider made
    // from the store lists again.
    void a_verified_oauth_drive_is_stored_and_lists()
    {
        QFETCH(OAuthKind, kind);
        QFETCH(bool, reconnect);
        OAuthTestServers servers;
        // The reconnect row signs in as this client, so it works only if the saved client secret
        // is still sent.
        servers.register_client(OAuthKind::google, "client-with-secret", "the-secret");
        // Puts a file one level down: the listing of the root must show "Reports/" and not the
        // file itself.
        servers.add_file(kind, "Reports/q1.pdf", "%PDF-1.7");
        servers.add_folder(kind, "Photos");
        StandInBrowser browser(servers, StandInBrowser::Mode::follow);
        FakeHost host(servers.client_options(browser.opener()));
        const QString kind_key = cvn::test::kind_name(kind);
        const QString client = QString::fromStdString(reconnect ? "client-with-secret" : servers.client_id(kind));
        std::optional<QString> ident;
        if (reconnect) {
            // The saved tokens are made-up words, so finding them in the store afterwards would
            // mean that the sign-in did not replace them.
            ident = host.store
                        .save({{"provider", kind_key}, {"name", "Drive"}, {"client_id", client}},
                              {{"access_token", "revoked"}, {"refresh_token", "revoked"}, {"client_secret", "the-secret"}})
                        .id;
            // Starts from the state in which a user would reconnect: the entry is still there but
            // marked as disconnected.
            host.store.disconnect(*ident);
        }
        // Nothing is typed for a reconnect. The client id and the secret must both come from the
        // saved entry.
        CloudConnectionDialog dialog(host, ident, reconnect);
        if (!reconnect) {
            dialog.provider()->setCurrentIndex(dialog.provider()->findData(kind_key));
            fill(dialog, {{"name", "Work drive"}, {"client_id", client}});
        }
        dialog.verify();
        QVERIFY(workers_done(host));
        // On failure the status text goes into the report, as it names the reason the dialog gave.
        QVERIFY2(dialog.result() == int(QDialog::Accepted), qPrintable(dialog.status()->text()));

        const auto entries = host.store.entries();
        // A reconnect must update its entry: a second one here would mean that it was saved as a
        // new connection.
        QCOMPARE(entries->size(), 1);
        const cvn::ConnectionEntry entry = entries->first();
        if (ident)
            QCOMPARE(entry.id, *ident);
        QVERIFY(!entry.disconnected);
        QCOMPARE(entry.provider(), kind_key);
        QCOMPARE(entry.value("access_mode"), QStringLiteral("read_only"));
        QCOMPARE(entry.value("client_id"), client);
        const cvn::ConnectionSecrets secrets = host.store.secrets(entry.id);
        // The new OneDrive row never had a client secret, so there the value must be empty.
        QCOMPARE(secrets.value("client_secret"), reconnect ? QStringLiteral("the-secret") : QString());
        QVERIFY(!secrets.value("access_token").isEmpty() && secrets.value("access_token") != u"revoked");
        QVERIFY(!secrets.value("refresh_token").isEmpty() && secrets.value("refresh_token") != u"revoked");
        // One authorization code is traded for tokens once, even though the drive is listed both
        // during the verification and afterwards.
        QCOMPARE(servers.code_exchanges(), 1);
        // A single plain refresh, with no id: neither a new drive nor a reconnect resets a pane.
        QCOMPARE(host.syncs, QList<std::optional<QString>>{std::nullopt});

        // The verification listed with the stored token, and the stored connection lists.
        bool listed_with_it = false;
        // Looks for one request with the stored access token in its header. That ties what was
        // saved to what was verified.
        for (const auto& request : servers.requests())
            listed_with_it = listed_with_it
                || request.header("authorization") == "Bearer " + secrets.value("access_token").toStdString();
        QVERIFY(listed_with_it);
        // Built from the store alone, so this listing works only if the saved settings and tokens
        // are complete.
        const std::unique_ptr<cvn::StorageProvider> provider = host.store.provider(entry.id);
        QStringList names;
        // The slash marks folders, so the comparison also covers the item type.
        for (const cvn::ProviderItem& item : provider->list())
            names << item.name + (item.is_dir ? "/" : "");
        provider->close();
        QCOMPARE(names, QStringList({"Photos/", "Reports/"}));
    }

    // The limit is 100 code points, while a string's length counts UTF-16 units. The rows use text
    // where the two differ, so a limit in units would cut too early or split an emoji in half.
    void a_name_is_held_to_the_limit_validation_counts_data()
    {
        QTest::addColumn<QString>("stored");  // empty: a new connection
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        const QString letters = QString(99, u'a');
        // 99 letters and one emoji are 100 code points but 101 units. Opening and saving the
        // connection must not shorten the name.
        QTest::newRow("stored 99 letters and an emoji, saved unedited")
            << letters + EMOJI << "" << letters + EMOJI;
        QTest::newRow("60 emoji") << "" << EMOJI.repeated(60) << EMOJI.repeated(60);
        // 100 code points in 200 units, all of which must be kept.
        QTest::newRow("exactly the limit in emoji") << "" << EMOJI.repeated(100) << EMOJI.repeated(100);
        // The last emoji has to go as a whole: 202 units typed, 200 kept.
        QTest::newRow("one emoji over the limit") << "" << EMOJI.repeated(101) << EMOJI.repeated(100);
        // The stored name already fills the limit, so the typed emoji is refused and the stored
        // text stays whole.
        QTest::newRow("an emoji typed after a stored name at the limit")
            << letters + EMOJI << EMOJI << letters + EMOJI;
        // 50 pairs of a letter and a mark make 100 code points, although only 50 characters are
        // seen.
        QTest::newRow("combining marks at the limit")
            << "" << ("e" + COMBINING_ACUTE).repeated(50) << ("e" + COMBINING_ACUTE).repeated(50);
        // 99 letters, the "e" and the mark are 101 code points. Only the mark is dropped, which
        // leaves a plain "e" at the end.
        QTest::newRow("a combining mark one over the limit")
            << "" << letters + "e" + COMBINING_ACUTE << letters + "e";
    }

    void a_name_is_held_to_the_limit_validation_counts()
    {
        QFETCH(QString, stored);
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        VendorServer vendor("r2");
        FakeHost host(vendor);
        std::optional<QString> ident;
        if (!stored.isEmpty())
            ident = host.store.save(vendor.settings(stored), vendor.keys()).id;
        CloudConnectionDialog dialog(host, ident);
        // fill_from() also types the vendor's name. It is cleared again so that the row's text is
        // all the field receives.
        if (!ident) {
            fill_from(dialog, vendor);
            dialog.name()->clear();
        }
        // A stored name must appear in full before anything is typed; a cut made while loading
        // would show up here.
        QCOMPARE(dialog.name()->text(), stored);
        // As typing or a paste reaches the field.
        dialog.name()->insert(typed);
        QCOMPARE(dialog.name()->text(), kept);

        dialog.verify();
        QVERIFY(workers_done(host));
        QVERIFY2(dialog.result() == int(QDialog::Accepted), qPrintable(dialog.status()->text()));
        QCOMPARE(host.store.entries()->size(), 1);
        QCOMPARE(host.store.entries()->first().name(), kept);
        // A second store opened on the same file reads the name from disk, which shows that it was
        // written and not only held in memory.
        QCOMPARE(ConnectionStore(host.folder.filePath("preferences.json")).entries()->first().name(), kept);
    }

    void invalid_input_starts_no_worker()
    {
        VendorServer vendor("b2");
        FakeHost host(vendor);
        CloudConnectionDialog dialog(host);
        fill_from(dialog, vendor);
        // Only spaces: the field is not empty, yet the name must be refused.
        dialog.name()->setText("   ");
        dialog.verify();
        QCOMPARE(dialog.status()->text(), QString::fromUtf8("Enter a connection name (1\u2013100 characters)."));
        // verify() has just returned and no events have run since, so an empty list means no
        // worker was started, not that one has already finished.
        QVERIFY(host.workers.isEmpty());
        QVERIFY(inputs_enabled(dialog));
        QCOMPARE(vendor.server().request_count(), 0);
    }

    void a_new_all_buckets_connection_sends_no_bucket_or_prefix()
    {
        VendorServer vendor("b2");
        FakeHost host(vendor);
        CloudConnectionDialog dialog(host);
        fill_from(dialog, vendor);
        // Typed before the box is checked, so the field still holds text when it is disabled. That
        // text must not reach the saved entry.
        fill(dialog, {{"prefix", "stale/prefix"}});
        dialog.all_buckets()->setChecked(true);
        QVERIFY(!dialog.fields().value("bucket")->isEnabled());
        QVERIFY(!dialog.fields().value("prefix")->isEnabled());
        dialog.verify();
        // Without the exception for bucket and prefix in inputs_enabled(), this would pass on the
        // two disabled fields alone.
        QVERIFY(!inputs_enabled(dialog));
        QCOMPARE(dialog.status()->text(), QString::fromUtf8("Checking remote listing\u2026"));
        QVERIFY(workers_done(host));
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(host.store.entries()->size(), 1);
        const cvn::ConnectionEntry saved = host.store.entries()->first();
        QCOMPARE(saved.value("bucket"), QString());
        QCOMPARE(saved.value("prefix"), QString());
        // Settings are stored as text, the box included.
        QCOMPARE(saved.value("all_buckets"), QStringLiteral("true"));
        QCOMPARE(saved.value("access_mode"), QStringLiteral("read_write"));
        QCOMPARE(host.syncs, QList<std::optional<QString>>{std::nullopt});
    }

    // The last column tells whether open panes must go back to their start: a new name leaves the
    // place as it is, while a new prefix makes the paths in the panes mean something else.
    void an_edit_keeps_blank_secrets_and_resets_panes_only_for_a_new_place_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("reset");
        QTest::newRow("name only") << "name" << "Renamed" << false;
        QTest::newRow("prefix") << "prefix" << "albums" << true;
    }

    void an_edit_keeps_blank_secrets_and_resets_panes_only_for_a_new_place()
    {
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(bool, reset);
        VendorServer vendor("r2");
        FakeHost host(vendor);
        const QString id = host.store.save(vendor.settings(), vendor.keys()).id;
        CloudConnectionDialog dialog(host, id);
        // Changes one field and leaves the secret fields blank, as the dialog opened them. The
        // saved keys must come through unchanged.
        fill(dialog, {{field, value}});
        dialog.verify();
        QVERIFY(workers_done(host));
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(host.store.secrets(id), vendor.keys());
        QCOMPARE(host.store.entry(id)->value(field), value);
        // A reset carries the id of the edited connection; otherwise the refresh is a plain one.
        QCOMPARE(host.syncs, QList<std::optional<QString>>{reset ? std::optional(id) : std::nullopt});
    }

    void a_wrong_secret_key_leaves_the_saved_connection_as_it_was()
    {
        VendorServer vendor("s3");
        FakeHost host(vendor);
        const QString id = host.store.save(vendor.settings(), vendor.keys()).id;
        // A copy of every stored file, taken before the attempt, so that any write by the failed
        // verification shows up.
        const auto files = store_files(host.store);
        CloudConnectionDialog dialog(host, id);
        fill(dialog, {{"secret_key", "not-the-secret"}});
        dialog.verify();
        QVERIFY(workers_done(host));
        QCOMPARE(dialog.status()->text(), DENIED);
        QVERIFY(inputs_enabled(dialog));
        // The form opens again for another try, but the kind stays locked because a saved
        // connection is being edited.
        QVERIFY(!dialog.provider()->isEnabled());
        QCOMPARE(host.store.status(id), QStringLiteral("Sign-in required"));
        // The failure shows in the status, while the stored files stay byte for byte as they were.
        QCOMPARE(store_files(host.store), files);
        QCOMPARE(host.syncs, QList<std::optional<QString>>{std::nullopt});

        // Blank again means the saved key, so this second attempt succeeds only if the wrong one
        // was not kept anywhere.
        fill(dialog, {{"secret_key", ""}});
        dialog.verify();
        QVERIFY(workers_done(host));
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
    }

    void cancel_during_the_listing_saves_nothing_and_ends_the_request()
    {
        VendorServer vendor("b2");
        FakeHost host(vendor);
        // Holds each listing answer for eight seconds, far longer than the limits below, so the
        // cancel lands while the request is open.
        vendor.server().delay({.method = "GET"}, std::chrono::milliseconds(8000));
        CloudConnectionDialog dialog(host);
        fill_from(dialog, vendor);
        dialog.verify();
        // Waits until the server has counted a request. A cancel sent earlier could stop the
        // worker before it had asked for anything.
        QVERIFY(QTest::qWaitFor([&] { return vendor.server().request_count() > 0; }, 5000));
        cvn::ConnectionWorker* worker = host.workers.first();
        QElapsedTimer clock;
        clock.start();
        dialog.cancel()->click();
        QVERIFY(worker->wait(2000));
        // Well below the eight seconds of the delay: the worker can end this early only by giving
        // up on the open request.
        QVERIFY2(clock.elapsed() < 1500, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(workers_done(host));
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QVERIFY(host.store.entries()->isEmpty());
        // The store makes its folder only when it saves, so even the folder must be missing.
        QVERIFY(!QFileInfo::exists(host.store.root()));
        QVERIFY(host.syncs.isEmpty());
    }

    void cancel_during_verification_keeps_the_status_data()
    {
        QTest::addColumn<QString>("status");
        QTest::newRow("connected") << "Connected";
        QTest::newRow("sign-in required") << "Sign-in required";
    }

    void cancel_during_verification_keeps_the_status()
    {
        QFETCH(QString, status);
        VendorServer vendor("s3");
        FakeHost host(vendor);
        const QString id = host.store.save(vendor.settings(), vendor.keys()).id;
        // Set before the snapshot below, so that only changes made by the cancelled verification
        // can appear as a difference.
        host.store.set_status(id, status);
        const auto files = store_files(host.store);
        vendor.server().delay({.method = "GET"}, std::chrono::milliseconds(8000));
        CloudConnectionDialog dialog(host, id);
        dialog.verify();
        QVERIFY(QTest::qWaitFor([&] { return vendor.server().request_count() > 0; }, 5000));
        cvn::ConnectionWorker* worker = host.workers.first();
        bool had_result = false;
        // A direct connection reads the result at the moment the worker reports its end, before
        // the dialog can let go of it.
        connect(worker, &cvn::ConnectionWorker::ended, worker,
                [&had_result, worker] { had_result = worker->result().has_value(); }, Qt::DirectConnection);
        dialog.cancel()->click();
        QVERIFY(workers_done(host));
        // A cancelled check has no outcome, neither success nor failure, and so nothing that could
        // change the status.
        QVERIFY(!had_result);
        QCOMPARE(host.store.status(id), status);
        QCOMPARE(store_files(host.store), files);
        QVERIFY(host.syncs.isEmpty());
    }

    // A new account as a user meets it: the first start's leftover clean-up
    // makes the data folder the sealing key lives in, then the first
    // connection is verified and saved.
    void a_new_account_saves_its_first_connection_after_the_first_start()
    {
        // With this mask a folder made with default permissions gets mode 0755. The 0700 expected
        // at the end therefore has to be asked for by the code that makes the folder.
        const cvn::test::ScopedUmask usual(022);
        QTemporaryDir home;
        cvn::test::ScopedEnvironment environment;
        // With the home folder moved and XDG_DATA_HOME unset, the data folder falls to
        // ".local/share" inside the temporary one, and the user's real data is left alone.
        environment.set("HOME", home.path());
        environment.unset("XDG_DATA_HOME");
        environment.unset("LOCALAPPDATA");
        const std::atomic<bool> cancelled = false;
        // Must run before the connection is saved: this is the call that creates the folder, and
        // the test is about sealing into a folder made that way.
        cvn::cloud::clean_up_leftovers(cvn::cloud::AccountSettings{}, cancelled);
        const QString data = home.filePath(".local/share/Corvane");
        QVERIFY(QFileInfo(data).isDir());

        VendorServer vendor("b2");
        FakeHost host(vendor);
        CloudConnectionDialog dialog(host);
        fill_from(dialog, vendor);
        dialog.verify();
        QVERIFY(workers_done(host));
        QVERIFY2(dialog.result() == int(QDialog::Accepted), qPrintable(dialog.status()->text()));
        QCOMPARE(host.store.entries()->size(), 1);
        // Reads the keys back through the store, so the key file has to open what it sealed.
        QCOMPARE(host.store.secrets(host.store.entries()->first().id), vendor.keys());
        QVERIFY(QFileInfo::exists(data + "/user-protect.key"));
        // The folder holds the sealing key, so only its owner may enter it.
        QCOMPARE(cvn::test::mode_of(data), mode_t(0700));
    }

    // Stops the save at the moment it seals the secrets, rejects the dialog there, then lets the
    // save go on. From that point the cancel comes too late and the connection is kept.
    void cancel_once_the_save_has_begun_still_saves()
    {
        VendorServer vendor("r2");
        std::atomic_bool sealing = false;
        // Starts at zero, so the first acquire() blocks until the test releases it.
        std::binary_semaphore release(0);
        FakeHost host(vendor, [&](const QByteArray& data, bool decrypt, const QByteArray& entropy) {
            // Only sealing is held up. Opening a sealed value passes straight through, so reads
            // from the store cannot block on the semaphore.
            if (!decrypt) {
                sealing = true;
                release.acquire();
            }
            return cvn::protect_secret(data, decrypt, entropy);
        });
        CloudConnectionDialog dialog(host);
        fill_from(dialog, vendor);
        dialog.verify();
        // Once the flag is set, the worker stands inside the save, which makes the order of save
        // and cancel certain.
        QVERIFY2(QTest::qWaitFor([&] { return sealing.load(); }, 10000), 
                 qPrintable(dialog.status()->text()));
        // Comes before the release: the other way round, the save could finish first and the test
        // would show nothing.
        dialog.reject();
        release.release();
        QVERIFY(workers_done(host));
        QCOMPARE(host.store.entries()->size(), 1);
        // fill_from() typed no region for R2, so the value comes from the form's fixed field.
        QCOMPARE(host.store.entries()->first().value("region"), QStringLiteral("auto"));
    }

    void a_disconnect_during_verification_is_shown()
    {
        VendorServer vendor("b2");
        FakeHost host(vendor);
        const QString id = host.store.save(vendor.settings(), vendor.keys()).id;
        // Keeps the verification open long enough for the disconnect to arrive in the middle of
        // it.
        vendor.server().delay({.method = "GET"}, std::chrono::milliseconds(8000));
        CloudConnectionDialog dialog(host, id, true);
        QCOMPARE(dialog.add()->text(), QStringLiteral("Reconnect"));
        dialog.verify();
        QVERIFY(QTest::qWaitFor([&] { return vendor.server().request_count() > 0; }, 5000));
        // What the window does when the user disconnects the connection meanwhile.
        host.store.disconnect(id);
        host.workers.first()->cancel();
        QVERIFY(workers_done(host));
        // Retries for a while, since the message may reach the label only after the worker has
        // left the list.
        QTRY_COMPARE(dialog.status()->text(),
                     QStringLiteral("This connection was disconnected during verification. Reconnect to try again."));
        QVERIFY(inputs_enabled(dialog));
        // The verification that was under way must not bring the connection back.
        QVERIFY(host.store.entry(id)->disconnected);
        QVERIFY(dialog.isVisible() || dialog.result() != int(QDialog::Accepted));
    }

    // Pictures for a person to look at: every text readable, help wrapped,
    // secrets as bullets, nothing clipped at 640 x 510.
    void the_dialog_as_a_user_sees_it()
    {
        VendorServer b2("b2");
        FakeHost b2_host(b2);
        CloudConnectionDialog adding(b2_host);
        fill_from(adding, b2);
        // Shows the form with the bucket and prefix fields greyed out.
        adding.all_buckets()->setChecked(true);
        QVERIFY(!cvn::test::save_screenshot(adding, "cloud_connection_new_b2_all_buckets").isNull());

        VendorServer r2("r2");
        FakeHost r2_host(r2);
        // The dialog needs only the id from the saved entry and reads everything else from the
        // host's store.
        CloudConnectionDialog editing(r2_host, r2_host.store.save(r2.settings("Design files"), r2.keys()).id);
        QVERIFY(!cvn::test::save_screenshot(editing, "cloud_connection_editing_r2").isNull());

        VendorServer s3("s3");
        FakeHost s3_host(s3);
        CloudConnectionDialog failing(s3_host);
        fill_from(failing, s3);
        // Replaces the valid secret typed by fill_from(), so the picture shows the error text
        // beside a filled-in form.
        fill(failing, {{"secret_key", "not-the-secret"}});
        failing.verify();
        // The picture must wait for this; taken earlier, it would show the check in progress
        // instead of its failure.
        QVERIFY(workers_done(s3_host));
        QCOMPARE(failing.status()->text(), DENIED);
        QVERIFY(!cvn::test::save_screenshot(failing, "cloud_connection_failed_verification").isNull());
    }
};

CVN_TEST_MAIN(TestCloudConnectionDialog)
#include "tst_cloud_connection_dialog.moc"

// The OAuth drives' folder listings on the OAuth test servers: rows, order and
// paths per kind, Graph's pages and encoded paths, the Drive folder look-up's
// quoting and its refusal of duplicate names, names a row cannot carry, and a
// listing after the access token expired.
#include "storage/connections/oauth/oauth_provider.h"

#include "storage/connections/connection_error.h"
#include "storage/connections/connection_store.h"
#include "support/fixtures/oauth_drive.h"
#include "support/fixtures/oauth_kind_rows.h"
#include "support/fixtures/provider_calls.h"
#include "support/fixtures/test_main.h"

#include <QDir>
#include <QUrl>

#include <algorithm>

using cvn::ProviderItem;
using cvn::test::failure_of;
using cvn::test::names_of;
using cvn::test::oauth_kind_rows;
using cvn::test::OAuthDrive;
using cvn::test::OAuthKind;

namespace {

// Counts the logged requests a caller's condition accepts. The log is fetched once into a variable
// because begin and end have to come from the same container.
int requests_with(OAuthDrive& drive, const std::function<bool(const cvn::test::OAuthLoggedRequest&)>& test)
{
    const auto log = drive.servers().requests();
    return int(std::count_if(log.begin(), log.end(), test));
}

}  // namespace

// The tests seed the servers, list through a provider and then check both the rows and the request
// log, so a right result reached by the wrong requests fails too. Each builds its own drive, which
// is why exact request and refresh counts hold.
class TestOAuthListing : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void a_folder_lists_folders_first_by_folded_name_with_paths_below_it_data() { oauth_kind_rows(); }
    void a_folder_lists_folders_first_by_folded_name_with_paths_below_it()
    {
        QFETCH(OAuthKind, kind);
        OAuthDrive drive(kind);
        // The #, the space, the % and the umlaut all need encoding in an address, and the returned
        // paths must still carry them in plain form.
        const QString folder = QString::fromUtf8("Work #1/Über 100%");
        drive.servers().add_file(kind, folder + "/b.txt", "bee");
        drive.servers().add_file(kind, folder + "/Apple.txt", "apple!");
        drive.servers().add_folder(kind, folder + "/zeta");
        drive.servers().add_folder(kind, folder + "/Alpha");
        drive.servers().add_file(kind, "elsewhere.txt", "x");

        const QList<ProviderItem> rows = drive.provider()->list(folder);

        // By name alone zeta would come last; it stands second because folders go before files.
        // The files were seeded with b.txt first, so the expected order is not the order of
        // creation.
        QCOMPARE(names_of(rows), (QStringList{"Alpha", "zeta", "Apple.txt", "b.txt"}));
        QCOMPARE(rows.at(0).path, folder + "/Alpha");
        QCOMPARE(rows.at(2).path, folder + "/Apple.txt");
        QVERIFY(rows.at(0).is_dir && rows.at(1).is_dir && !rows.at(2).is_dir);
        // The six bytes of "apple!".
        QCOMPARE(rows.at(2).size, qint64(6));
        const auto seeded = drive.servers().item(kind, folder + "/Apple.txt");
        QCOMPARE(rows.at(2).modified, seeded->modified);
        // Dropbox gives no creation time, so its rows show a dash where the other two show the
        // seeded value.
        QCOMPARE(rows.at(2).created, kind == OAuthKind::dropbox ? QStringLiteral("-") : seeded->created);
        if (kind == OAuthKind::google) {
            QCOMPARE(rows.at(2).remote_id, QString::fromStdString(seeded->id));
            QCOMPARE(rows.at(2).mime, seeded->mime);
            QCOMPARE(rows.at(0).mime, QStringLiteral("application/vnd.google-apps.folder"));
        }
        // The root too, with its own paths.
        QCOMPARE(names_of(drive.provider()->list()), (QStringList{"Work #1", "elsewhere.txt"}));
        // A path at the root is the bare name, without a leading slash.
        QCOMPARE(drive.provider()->list().at(1).path, QStringLiteral("elsewhere.txt"));
    }

    void graph_lists_a_large_folder_over_pages_with_its_path_encoded()
    {
        OAuthDrive drive(OAuthKind::onedrive);
        const QString folder = QString::fromUtf8("a #b/c%d ü");
        // Padding to three digits, as in f007.txt, makes name order equal number order, so the
        // first and last rows can be named in advance.
        for (int i = 0; i < 450; ++i)
            drive.servers().add_file(OAuthKind::onedrive, folder + QStringLiteral("/f%1.txt").arg(i, 3, 10, QChar('0')),
                                     "x");

        const QList<ProviderItem> rows = drive.provider()->list(folder);

        QCOMPARE(rows.size(), 450);
        QCOMPARE(rows.first().name, QStringLiteral("f000.txt"));
        QCOMPARE(rows.last().name, QStringLiteral("f449.txt"));
        const auto log = drive.servers().requests();
        const auto first = std::find_if(log.begin(), log.end(), [](const auto& r) { return r.path.find("children") != std::string::npos; });
        QVERIFY(first != log.end());
        // Each segment is encoded by itself and the slash between them stays: the space becomes
        // %20, # becomes %23, % becomes %25 and ü its two UTF-8 bytes. An unencoded # would cut
        // the address off at that point.
        QCOMPARE(QString::fromStdString(first->path),
                 QStringLiteral("/v1.0/me/drive/root:/a%20%23b/c%25d%20%C3%BC:/children"));
        QCOMPARE(QString::fromStdString(first->query), QStringLiteral("$top=200"));
        // 450 files at 200 a page come as 200, 200 and 50. Three requests in all also means the
        // folder is addressed by its path, with no look-up beforehand.
        QCOMPARE(requests_with(drive, [](const auto& r) { return r.host == "graph.microsoft.com"; }), 3);
    }

    void a_drive_folder_name_with_quotes_and_backslashes_is_found()
    {
        OAuthDrive drive(OAuthKind::google);
        const QString folder = QStringLiteral("it's \\ x/inner 'q'");
        drive.servers().add_file(OAuthKind::google, folder + "/f.txt", "f");
        // A decoy: a query whose text ended at the unescaped quote would ask for "it's" and could
        // find this folder instead.
        drive.servers().add_folder(OAuthKind::google, "it's");

        QCOMPARE(names_of(drive.provider()->list(folder)), QStringList{"f.txt"});
        const auto log = drive.servers().requests();
        QVERIFY(std::any_of(log.begin(), log.end(), [](const auto& r) {
            // Inside the quoted name a quote is written \' and a backslash is doubled.
            // fromPercentEncoding leaves a plus sign alone, so the spaces have to be sent as %20
            // for this text to match.
            return QUrl::fromPercentEncoding(QByteArray::fromStdString(r.query)).contains("name = 'it\\'s \\\\ x'");
        }));
    }

    void duplicate_drive_folders_on_the_path_are_refused()
    {
        OAuthDrive drive(OAuthKind::google);
        drive.servers().add_folder(OAuthKind::google, "Twice");
        // Drive lets two folders share a name, so the second call adds another folder instead of
        // finding the first.
        drive.servers().add_folder(OAuthKind::google, "Twice");
        drive.servers().add_file(OAuthKind::google, "Twice/a.txt", "a");

        QCOMPARE(failure_of([&] { drive.provider()->list("Twice"); }),
                 QString::fromLatin1(cvn::AMBIGUOUS_DRIVE_FOLDER));
        // No match is refused with the same message as two: a look-up has to find exactly one
        // folder for the path to go on.
        QCOMPARE(failure_of([&] { drive.provider()->list("Missing/x"); }),
                 QString::fromLatin1(cvn::AMBIGUOUS_DRIVE_FOLDER));
    }

    void a_path_leaving_the_drive_is_refused_before_any_request_data() { oauth_kind_rows(); }
    void a_path_leaving_the_drive_is_refused_before_any_request()
    {
        QFETCH(OAuthKind, kind);
        OAuthDrive drive(kind);
        const auto provider = drive.provider();
        // This path would still resolve to "b", inside the drive. It is refused all the same, so a
        // ".." segment is not resolved but rejected.
        QCOMPARE(failure_of([&] { provider->list("a/../b"); }), QString::fromLatin1(cvn::PATH_OUTSIDE_CONNECTION));
        QCOMPARE(failure_of([&] { provider->download_file("../x", QDir::temp().filePath("never")); }),
                 QString::fromLatin1(cvn::PATH_OUTSIDE_CONNECTION));
        QVERIFY(drive.servers().requests().empty());
    }

    void exists_compares_names_exactly_data() { oauth_kind_rows(); }
    void exists_compares_names_exactly()
    {
        QFETCH(OAuthKind, kind);
        OAuthDrive drive(kind);
        drive.servers().add_file(kind, "Docs/Report.pdf", "r");
        const auto provider = drive.provider();
        QVERIFY(provider->exists("Docs"));
        QVERIFY(provider->exists("Docs/Report.pdf"));
        // Differs from the stored name only in case. OneDrive and Dropbox treat such names as
        // equal, so the answer has to come from comparing the returned name and not from the
        // service finding something.
        QVERIFY(!provider->exists("Docs/report.pdf"));
        QVERIFY(!provider->exists("Docs/Other"));
        // The empty path is the root, which exists without being a row in any listing.
        QVERIFY(provider->exists(""));
    }

    void an_expired_token_is_refreshed_and_saved_under_a_new_secret_file_data() { oauth_kind_rows(); }
    void an_expired_token_is_refreshed_and_saved_under_a_new_secret_file()
    {
        QFETCH(OAuthKind, kind);
        OAuthDrive drive(kind);
        drive.servers().add_file(kind, "a.txt", "a");
        // Read before the refresh, because the save replaces the reference in the entry.
        const QString first_file = drive.store().entry(drive.id())->secret_ref;
        const auto provider = drive.provider();
        drive.servers().expire_access_tokens();

        QCOMPARE(names_of(provider->list()), QStringList{"a.txt"});

        QCOMPARE(drive.servers().refreshes(), 1);
        const cvn::ConnectionEntry entry = *drive.store().entry(drive.id());
        QVERIFY(entry.secret_ref != first_file);
        // The new secret file takes the place of the old one: exactly one sealed file is left, and
        // it is the one the entry names.
        QCOMPARE(QDir(drive.store().root()).entryList({"*.dpapi"}), QStringList{entry.secret_ref + ".dpapi"});
        const cvn::ConnectionSecrets saved = drive.store().secrets(drive.id());
        QVERIFY(saved.value("access_token") != drive.first_secrets().value("access_token"));
        // The provider itself moved on to the saved tokens, so it does not keep working with a set
        // the store no longer has.
        QCOMPARE(saved, dynamic_cast<cvn::OAuthProvider&>(*provider).credentials());
        // A provider built afterwards needs no refresh.
        QCOMPARE(names_of(drive.provider()->list()), QStringList{"a.txt"});
        QCOMPARE(drive.servers().refreshes(), 1);
    }

    void without_a_refresh_token_a_refused_token_asks_for_sign_in()
    {
        OAuthDrive drive(OAuthKind::dropbox);
        auto secrets = drive.first_secrets();
        // The access token stays, so the provider can start and send its request; only the way to
        // renew that token is gone.
        secrets.remove("refresh_token");
        const auto provider = drive.unsaved_provider(secrets);
        drive.servers().expire_access_tokens();
        QString status;
        QCOMPARE(failure_of([&] { provider->list(); }, &status), QString::fromLatin1(cvn::OAUTH_ACCESS_DENIED));
        QCOMPARE(status, QString::fromLatin1(cvn::STATUS_SIGN_IN_REQUIRED));
        // Without a refresh token the refusal is final, and the token endpoint is not asked in
        // vain.
        QCOMPARE(drive.servers().refreshes(), 0);
    }

    void the_drives_are_read_only_whatever_is_stored()
    {
        OAuthDrive drive(OAuthKind::onedrive);
        cvn::ConnectionFields settings = drive.settings();
        settings.set("access_mode", "read_write");
        const cvn::ConnectionEntry saved = drive.store().save(settings, drive.first_secrets(), drive.id());
        // The mode is corrected on saving, so read_write never reaches the returned entry.
        QCOMPARE(saved.value("access_mode"), QStringLiteral("read_only"));

        // A table written by someone else is read the same way.
        QFile table(drive.store().path());
        QVERIFY(table.open(QIODevice::ReadOnly));
        QByteArray text = table.readAll();
        table.close();
        // Edits the stored text directly to get past the correction made on saving, which leaves
        // the correction on loading to be tested.
        text.replace("\"read_only\"", "\"read_write\"");
        QVERIFY(table.open(QIODevice::WriteOnly | QIODevice::Truncate));
        table.write(text);
        table.close();
        // A second store reads the edited table from disk. It is given the preferences path in the
        // folder above the store's root, and the first store's client options, so its provider is
        // set up like the drive's own.
        cvn::ConnectionStore reloaded(QFileInfo(drive.store().root()).path() + "/preferences.json",
                                      cvn::protect_secret, drive.store().client_options());
        QCOMPARE(reloaded.entry(drive.id())->value("access_mode"), QStringLiteral("read_only"));

        const auto provider = reloaded.provider(drive.id());
        QVERIFY(!provider->offers(cvn::ProviderOperation::trash));
        QCOMPARE(failure_of([&] { provider->create_folder("new"); }), QString::fromLatin1(cvn::READ_ONLY_CONNECTION));
        // The write is refused by the provider itself, before the service is asked.
        QVERIFY(drive.servers().requests().empty());
    }
};

CVN_TEST_MAIN(TestOAuthListing)
#include "tst_oauth_listing.moc"

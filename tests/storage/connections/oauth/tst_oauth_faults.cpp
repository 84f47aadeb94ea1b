// What an OAuth drive does with answers it cannot trust and with tokens that
// must not travel: next links to other hosts, endless or repeating pages,
// malformed JSON and wrong types, rows a path cannot carry, unusable tokens,
// a refresh racing another provider's against rotating refresh tokens, a
// disconnect that a refresh must not undo, and tokens kept out of the
// store's plain files.
#include "storage/connections/oauth/oauth_provider.h"

#include "storage/connections/connection_error.h"
#include "storage/connections/connection_store.h"
#include "storage/connections/oauth/access_token.h"
#include "support/fixtures/oauth_drive.h"
#include "support/fixtures/oauth_kind_rows.h"
#include "support/fixtures/provider_calls.h"
#include "support/fixtures/test_main.h"

#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QFile>

#include <algorithm>
#include <thread>

using cvn::ConnectionSecrets;
using cvn::ProviderItem;
using cvn::test::failure_of;
using cvn::test::names_of;
using cvn::test::NextOverride;
using cvn::test::oauth_kind_rows;
using cvn::test::OAuthApi;
using cvn::test::OAuthDrive;
using cvn::test::OAuthKind;

namespace {

// Kept as QString because failure_of yields one and QCOMPARE needs both sides to have the same
// type; the same values also fill the QString "message" column of the data tables.
const QString UNREACHABLE = QString::fromLatin1(cvn::OAUTH_UNREACHABLE);
const QString WITHOUT_END = QString::fromLatin1(cvn::LISTING_WITHOUT_END);
const QString SIGN_IN = QString::fromLatin1(cvn::STATUS_SIGN_IN_REQUIRED);
// Serves twice: as the limit set on the client and as the upper bound asserted on logged requests,
// so the two cannot drift apart. Being small, it ends an endless listing after a few requests.
constexpr int PAGE_LIMIT = 20;

// Lowers only the page limit, through the callback that edits the client options while the drive
// is built; the server options pass through unchanged.
OAuthDrive limited_drive(OAuthKind kind, cvn::test::OAuthTestServersOptions options = {})
{
    return OAuthDrive(kind, options,
                      [](cvn::ObjectClientOptions& client) { client.oauth.listing_page_limit = PAGE_LIMIT; });
}

// Tells listing requests apart by path alone: "children" for Graph, "list_folder" for Dropbox,
// which also matches its continue call, and the exact files path for Drive. A Drive folder look-up
// by name uses that same path and would be counted too, so callers here list the root.
int listing_requests(OAuthDrive& drive)
{
    const auto log = drive.servers().requests();
    return int(std::count_if(log.begin(), log.end(), [](const auto& r) {
        return r.path.find("children") != std::string::npos || r.path.find("list_folder") != std::string::npos
            || r.path == "/drive/v3/files";
    }));
}

// A listing page of one row per name, as each service writes it.
std::string page_of(OAuthKind kind, const QStringList& names)
{
    QStringList rows;
    for (const QString& name : names) {
        // Lets Qt do the JSON escaping by writing a one-element array and then cutting off its
        // brackets: a/b becomes ["a/b"], 7 characters, and the middle 5 are the quoted name.
        // Quotes, backslashes and a NUL character therefore reach the page as valid escapes, and
        // the row is judged by its name and not by broken JSON.
        const QString quoted = QString::fromUtf8(QJsonDocument(QJsonArray{name}).toJson(QJsonDocument::Compact));
        const QString json = quoted.mid(1, quoted.size() - 2);
        // Each row carries what its service needs to be read as a file: an empty "file" facet for
        // Graph, an id and a size written as text for Drive, a ".tag" for Dropbox. The Drive id
        // takes the row count before the append, so ids run id-0, id-1 and stay distinct.
        if (kind == OAuthKind::onedrive)
            rows << "{\"name\": " + json + ", \"file\": {}, \"size\": 1}";
        else if (kind == OAuthKind::google)
            rows << "{\"id\": \"id-" + QString::number(rows.size()) + "\", \"name\": " + json
                    + ", \"mimeType\": \"text/plain\", \"size\": \"1\"}";
        else
            rows << "{\".tag\": \"file\", \"name\": " + json + ", \"size\": 1}";
    }
    // The page is always a last page. Dropbox has to say so with has_more false, while the other
    // two say it by carrying no continuation. One OneDrive name "ok" gives {"value": [{"name":
    // "ok", "file": {}, "size": 1}]}.
    const QString key = kind == OAuthKind::onedrive ? "value" : kind == OAuthKind::google ? "files" : "entries";
    return ("{\"" + key + "\": [" + rows.join(", ") + "]" + (kind == OAuthKind::dropbox ? ", \"has_more\": false}" : "}"))
        .toStdString();
}

}  // namespace

// Each test builds its own drive, so the request log, the refresh count and the stored connection
// start fresh and can be compared with exact numbers. A slot ending in _data fills the table for
// the slot of the same name, which Qt Test then runs once per row.
class TestOAuthFaults : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void a_next_link_elsewhere_is_never_followed_data()
    {
        QTest::addColumn<QString>("link");
        // The real host is only a prefix of this one, so comparing the start of the link as text
        // would accept it.
        QTest::newRow("longer host") << "https://graph.microsoft.com.evil.test:%1/v1.0/me/drive/root/children";
        // Everything before the @ is user name and password, which makes evil.test the host
        // although the link begins with Graph's name.
        QTest::newRow("user info") << "https://graph.microsoft.com:%1@evil.test/v1.0/me/drive/root/children";
        // Host and scheme are right and only the port differs. The server's port goes into the
        // query merely so that the arg() call shared by all rows has a marker to fill.
        QTest::newRow("other port") << "https://graph.microsoft.com:1/v1.0/me/drive/root/children?%1";
        QTest::newRow("plain http") << "http://graph.microsoft.com:%1/v1.0/me/drive/root/children";
        // Resolved against the request's address this would land on the right host, yet it is
        // refused as well: a next link has to be absolute.
        QTest::newRow("relative") << "/v1.0/me/drive/root/children?p=%1";
    }
    void a_next_link_elsewhere_is_never_followed()
    {
        QFETCH(QString, link);
        OAuthDrive drive(OAuthKind::onedrive);
        drive.servers().add_file(OAuthKind::onedrive, "a.txt", "a");
        drive.servers().override_next({.kind = OAuthKind::onedrive, .api = OAuthApi::listing},
                                      link.arg(drive.servers().port()).toStdString());

        QCOMPARE(failure_of([&] { drive.provider()->list(); }), QString::fromLatin1(cvn::UNEXPECTED_PAGINATION));
        // The one request is the first page. A second would mean the link had been followed before
        // it was checked.
        QCOMPARE(drive.servers().requests().size(), std::size_t(1));
    }

    // The fault column holds either a keyword, which the test turns into a server override, or a
    // literal body that is sent as it stands. An empty message marks a row whose listing has to
    // succeed.
    void answers_that_cannot_be_trusted_fail_cleanly_data()
    {
        QTest::addColumn<OAuthKind>("kind");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("message");
        const std::pair<OAuthKind, const char*> kinds[] = {
            {OAuthKind::onedrive, "onedrive"}, {OAuthKind::google, "google"}, {OAuthKind::dropbox, "dropbox"}};
        for (const auto& [kind, name] : kinds) {
            QTest::addRow("%s repeating continuation", name) << kind << "same" << WITHOUT_END;
            QTest::addRow("%s endless continuation", name) << kind << "endless" << WITHOUT_END;
            QTest::addRow("%s over 8 MiB", name) << kind << "huge" << UNREACHABLE;
            QTest::addRow("%s truncated", name) << kind << "{\"value\": [{\"name\": \"a" << UNREACHABLE;
            QTest::addRow("%s nested deep", name) << kind << "deep" << UNREACHABLE;
            QTest::addRow("%s not an object", name) << kind << "[]" << UNREACHABLE;
            QTest::addRow("%s invalid UTF-8", name) << kind << "utf8" << UNREACHABLE;
            QTest::addRow("%s unusable names left out", name) << kind << "names" << QString();
        }
        // Shorthand for bodies that are well formed JSON but break one service's shape; they all
        // end in the same message as unparseable text.
        const auto row = [](const char* name, OAuthKind kind, const char* body) {
            QTest::newRow(name) << kind << QString::fromLatin1(body) << UNREACHABLE;
        };
        row("graph rows not an array", OAuthKind::onedrive, "{\"value\": \"rows\"}");
        // The type of a size depends on the service: Graph sends a number, so digits in quotes are
        // refused here, while Drive sends text and is refused below only when that text is not all
        // digits.
        row("graph size as text", OAuthKind::onedrive, "{\"value\": [{\"name\": \"a\", \"file\": {}, \"size\": \"12\"}]}");
        row("graph name as number", OAuthKind::onedrive, "{\"value\": [{\"name\": 5, \"file\": {}}]}");
        row("graph facet not an object", OAuthKind::onedrive, "{\"value\": [{\"name\": \"a\", \"folder\": 1}]}");
        // The row list is valid and empty, so the link's type alone is at fault. Reading it as "no
        // next link" would pass off a cut listing as a complete one.
        row("graph next link as number", OAuthKind::onedrive, "{\"value\": [], \"@odata.nextLink\": 7}");
        row("dropbox entries an object", OAuthKind::dropbox, "{\"entries\": {}, \"has_more\": false}");
        row("dropbox has_more as text", OAuthKind::dropbox, "{\"entries\": [], \"has_more\": \"yes\"}");
        // Promises more rows but gives nothing to ask for them with. Taking this as the end would
        // silently lose the rest of the folder.
        row("dropbox more without cursor", OAuthKind::dropbox, "{\"entries\": [], \"has_more\": true}");
        row("dropbox negative size", OAuthKind::dropbox,
            "{\"entries\": [{\".tag\": \"file\", \"name\": \"a\", \"size\": -1}], \"has_more\": false}");
        // A missing row list is an error and not an empty folder; otherwise a foreign answer would
        // look like a drive without files.
        row("drive files missing", OAuthKind::google, "{\"kind\": \"drive#fileList\"}");
        row("drive size not digits", OAuthKind::google,
            "{\"files\": [{\"id\": \"x\", \"name\": \"a\", \"size\": \"12kB\"}]}");
        row("drive row without id", OAuthKind::google, "{\"files\": [{\"name\": \"a\"}]}");
    }
    void answers_that_cannot_be_trusted_fail_cleanly()
    {
        QFETCH(OAuthKind, kind);
        QFETCH(QString, fault);
        QFETCH(QString, message);
        OAuthDrive drive = limited_drive(kind);
        // The continuation overrides leave the rows alone, so real files are needed for the pages
        // to have content.
        for (int i = 0; i < 3; ++i)
            drive.servers().add_file(kind, QStringLiteral("f%1.txt").arg(i), "x");
        const cvn::test::OAuthSelector first{.kind = kind, .api = OAuthApi::listing};
        // The count lies far above PAGE_LIMIT, so the override cannot run out before the client
        // gives up; a listing that ended would then have been ended by the client.
        const cvn::test::OAuthSelector every{.kind = kind, .api = OAuthApi::listing, .count = 100000};
        if (fault == "same") {
            // A continuation that comes back unchanged may be stopped by noticing the repeat or by
            // the page limit; both give the same message and both pass the bound on requests
            // below.
            drive.servers().override_next(every, NextOverride::same_again);
        } else if (fault == "endless") {
            drive.servers().override_next(every, NextOverride::endless_new);
        } else if (fault == "huge") {
            // Nine MiB of padding in an unknown key, over the 8 MiB the row names. For Graph the
            // body is otherwise a valid empty page, so only its size can make the listing fail.
            drive.servers().replace_body(first, "{\"value\": [], \"pad\": \"" + std::string(9 * 1024 * 1024, 'x') + "\"}");
        } else if (fault == "deep") {
            // The brackets balance, so the depth is what strains the parser: one that recursed
            // without a bound could exhaust the stack here.
            drive.servers().replace_body(first, std::string(100000, '[') + std::string(100000, ']'));
        } else if (fault == "utf8") {
            std::string page = page_of(kind, {"ok"});
            // The bytes FF and FE occur nowhere in valid UTF-8. The name is the first "ok" in each
            // kind's page, so the replacement hits the name and leaves the JSON around it intact.
            page.replace(page.find("ok"), 2, "o\xff\xfe");
            drive.servers().replace_body(first, page);
        } else if (fault == "names") {
            // Six names that cannot be one path segment, being empty, a dot entry, holding a
            // separator or holding NUL, and one that can. The bad rows are dropped one by one
            // without failing the listing, so exactly "ok" remains.
            drive.servers().replace_body(
                first, page_of(kind, {"", ".", "..", "a/b", "a\\b", QString("nul") + QChar(0) + "x", "ok"}));
        } else {
            drive.servers().replace_body(first, fault.toStdString());
        }

        QList<ProviderItem> rows;
        const QString failure = failure_of([&] { rows = drive.provider()->list(); });

        if (message.isEmpty()) {
            QCOMPARE(failure, QString());
            QCOMPARE(names_of(rows), QStringList{"ok"});
        } else {
            QCOMPARE(failure, message);
            // The right message is not enough: the listing must also have given up within the
            // configured number of pages.
            QVERIFY(listing_requests(drive) <= PAGE_LIMIT);
        }
    }

    void endless_pages_stop_at_the_row_limit_data() { oauth_kind_rows(); }
    void endless_pages_stop_at_the_row_limit()
    {
        // A service's largest pages would reach the page limit only after
        // millions of rows: the row limit ends such a listing first.
        QFETCH(OAuthKind, kind);
        // Only the row limit is lowered, so the page limit keeps its default and cannot be what
        // ends this listing.
        OAuthDrive drive(kind, {}, [](cvn::ObjectClientOptions& client) { client.oauth.listing_row_limit = 5; });
        for (int i = 0; i < 3; ++i)
            drive.servers().add_file(kind, QStringLiteral("f%1.txt").arg(i), "x");
        drive.servers().override_next({.kind = kind, .api = OAuthApi::listing, .count = 100000},
                                      NextOverride::endless_new);

        QCOMPARE(failure_of([&] { drive.provider()->list(); }), WITHOUT_END);
        // With three rows a page, the first page's 3 stay within the limit of 5 and the second
        // brings 6, so no third page is asked for.
        QCOMPARE(listing_requests(drive), 2);
    }

    void an_unusable_access_token_never_reaches_a_header_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::newRow("missing") << "{\"token_type\": \"bearer\"}";
        QTest::newRow("empty") << "{\"access_token\": \"\"}";
        QTest::newRow("not text") << "{\"access_token\": 12}";
        // The doubled backslashes leave JSON escapes in the body, which the parser turns into a
        // real CR and LF. Put into a header unchecked, this token would end the line and start an
        // X-Injected header of its own.
        QTest::newRow("line break") << "{\"access_token\": \"tok\\r\\nX-Injected: yes\"}";
        QTest::newRow("control") << "{\"access_token\": \"tok\\u0001en\"}";
        // One character past 8192, the first length over the limit.
        QTest::newRow("over 8 KiB") << "{\"access_token\": \"" + QString(8193, 'a') + "\"}";
    }
    void an_unusable_access_token_never_reaches_a_header()
    {
        QFETCH(QString, answer);
        OAuthDrive drive(OAuthKind::onedrive);
        // Built before the tokens expire, so it starts with one the server refuses and has to ask
        // the token endpoint, where the bad answer waits.
        const auto provider = drive.provider();
        drive.servers().expire_access_tokens();
        drive.servers().replace_body({.kind = OAuthKind::onedrive, .api = OAuthApi::token}, answer.toStdString());
        const ConnectionSecrets before = drive.store().secrets(drive.id());

        QString status;
        QCOMPARE(failure_of([&] { provider->list(); }, &status), QString::fromLatin1(cvn::NO_ACCESS_TOKEN));
        QCOMPARE(status, SIGN_IN);
        // An unusable answer must not be saved either: the store keeps the previous secrets
        // unchanged.
        QCOMPARE(drive.store().secrets(drive.id()), before);
        for (const auto& request : drive.servers().requests()) {
            QVERIFY(!request.has_header("x-injected"));
            // "Bearer " and the 8193 character token would make 8200, so this bound would expose
            // the oversized token in a header.
            QVERIFY(request.header("authorization").size() < 8192);
        }
    }

    void without_a_usable_token_nothing_is_sent_data()
    {
        QTest::addColumn<QString>("token");
        QTest::newRow("none") << QString();
        QTest::newRow("line break") << "a\nb";
        QTest::newRow("non-ASCII") << QString::fromUtf8("tök");
    }
    void without_a_usable_token_nothing_is_sent()
    {
        QFETCH(QString, token);
        OAuthDrive drive(OAuthKind::google);
        // Takes the secrets straight from the map instead of the store, so tokens that no server
        // issued can be tried.
        const auto provider = drive.unsaved_provider({{"access_token", token}});
        QString status;
        // The message differs from the one for a bad refresh answer: here the held token is judged
        // before the first request, which the empty log confirms.
        QCOMPARE(failure_of([&] { provider->list(); }, &status), QString::fromLatin1(cvn::SIGN_IN_NEEDED));
        QCOMPARE(status, SIGN_IN);
        QVERIFY(drive.servers().requests().empty());
    }

    void providers_refreshing_at_once_keep_the_newest_rotated_token()
    {
        cvn::test::OAuthTestServersOptions options;
        options.rotate_refresh_tokens = true;
        OAuthDrive drive(OAuthKind::dropbox, options);
        drive.servers().add_file(OAuthKind::dropbox, "a.txt", "a");
        // Both providers have to exist before the expiry, so that each holds the same refused
        // access token and the same single-use refresh token.
        const auto first = drive.provider();
        const auto second = drive.provider();
        drive.servers().expire_access_tokens();
        // Both hold the token the server now refuses when they start.
        drive.servers().delay({.kind = OAuthKind::dropbox, .api = OAuthApi::token}, std::chrono::milliseconds(300));

        // Each thread writes only its own string and the main thread reads them after both joins,
        // so no lock is needed. Failures are caught inside the thread by failure_of, since an
        // exception leaving a std::thread ends the process.
        QString first_failure;
        QString second_failure;
        std::thread one([&] { first_failure = failure_of([&] { first->list(); }); });
        std::thread two([&] { second_failure = failure_of([&] { second->list(); }); });
        one.join();
        two.join();

        QCOMPARE(first_failure, QString());
        QCOMPARE(second_failure, QString());
        // The 300 ms delay keeps the first refresh open while the other thread is refused as well.
        // One refresh in total shows the second waited and took the result; sending the spent
        // token again would be refused by a rotating server.
        QCOMPARE(drive.servers().refreshes(), 1);
        const ConnectionSecrets stored = drive.store().secrets(drive.id());
        QCOMPARE(dynamic_cast<cvn::OAuthProvider&>(*first).credentials(), stored);
        QCOMPARE(dynamic_cast<cvn::OAuthProvider&>(*second).credentials(), stored);
        // The stored refresh token is the live one: the next expiry refreshes with it.
        drive.servers().expire_access_tokens();
        QCOMPARE(names_of(drive.provider()->list()), QStringList{"a.txt"});
        QCOMPARE(drive.servers().refreshes(), 2);
    }

    void a_refresh_after_another_providers_save_takes_its_tokens()
    {
        cvn::test::OAuthTestServersOptions options;
        options.rotate_refresh_tokens = true;
        OAuthDrive drive(OAuthKind::google, options);
        drive.servers().add_file(OAuthKind::google, "a.txt", "a");
        // Has to be made before the other provider saves, otherwise it would read the new tokens
        // from the store at the start and have nothing to recover from.
        const auto late = drive.provider();
        drive.servers().expire_access_tokens();
        QCOMPARE(names_of(drive.provider()->list()), QStringList{"a.txt"});

        // Its own refresh token was spent by the other provider's refresh.
        QCOMPARE(names_of(late->list()), QStringList{"a.txt"});
        // Still one: the late provider found newer tokens in the store and used them instead of
        // asking the server again.
        QCOMPARE(drive.servers().refreshes(), 1);
        QCOMPARE(dynamic_cast<cvn::OAuthProvider&>(*late).credentials(), drive.store().secrets(drive.id()));
    }

    void a_disconnect_during_a_refresh_stays()
    {
        OAuthDrive drive(OAuthKind::onedrive);
        const auto provider = drive.provider();
        const QString secret_file = drive.store().entry(drive.id())->secret_ref;
        drive.servers().expire_access_tokens();
        // Runs when the refresh request has arrived but before its answer, which places the
        // disconnect between the refused listing and the moment new tokens could be saved.
        drive.servers().before({.kind = OAuthKind::onedrive, .api = OAuthApi::token},
                               [&] { drive.store().disconnect(drive.id()); });

        QString status;
        QCOMPARE(failure_of([&] { provider->list(); }, &status), cvn::disconnected_message());
        QCOMPARE(status, QString::fromLatin1(cvn::STATUS_DISCONNECTED));
        QVERIFY(drive.store().entry(drive.id())->disconnected);
        // A saved refresh moves the secrets to a new file name, so an unchanged reference shows
        // that the new tokens were not written.
        QCOMPARE(drive.store().entry(drive.id())->secret_ref, secret_file);
        QCOMPARE(failure_of([&] { drive.store().provider(drive.id()); }), cvn::disconnected_message());
    }

    void a_disconnect_stops_a_listing_at_its_last_page_data() { oauth_kind_rows(); }
    void a_disconnect_stops_a_listing_at_its_last_page()
    {
        QFETCH(OAuthKind, kind);
        cvn::test::OAuthTestServersOptions options;
        // Splits the 250 files into 200 and 50 for Dropbox. Graph is asked for 200 at a time and
        // splits them the same way, so the second listing request is the last for both.
        options.dropbox_page_size = 200;
        OAuthDrive drive(kind, options);
        for (int i = 0; i < 250; ++i)
            drive.servers().add_file(kind, QStringLiteral("Big/f%1").arg(i), "x");
        // Drive answers 1000 a page: its last page is its only one, after the folder look-up.
        drive.servers().before({.kind = kind, .api = OAuthApi::listing, .nth = 2},
                               [&] { drive.store().disconnect(drive.id()); });

        // No request follows the disconnect that could be refused, so the connection has to be
        // checked again after the last answer, before rows are handed out.
        QCOMPARE(failure_of([&] { drive.provider()->list("Big"); }), cvn::disconnected_message());
    }

    void a_reconnect_after_a_disconnect_is_not_overwritten_by_an_old_provider()
    {
        OAuthDrive drive(OAuthKind::dropbox);
        drive.servers().add_file(OAuthKind::dropbox, "a.txt", "a");
        const auto old = drive.provider();
        drive.store().disconnect(drive.id());
        const cvn::test::OAuthTokens fresh = drive.servers().issue_tokens(OAuthKind::dropbox);
        const ConnectionSecrets reconnected{{"access_token", QString::fromStdString(fresh.access)},
                                            {"refresh_token", QString::fromStdString(fresh.refresh)}};
        // Saved under the same id, so the old provider and the new connection differ only in their
        // tokens, not in the entry they point to.
        drive.store().save(drive.settings(), reconnected, drive.id());

        // The entry is connected again by now, yet the provider from before the disconnect stays
        // refused, and its tokens must not replace the new ones.
        QCOMPARE(failure_of([&] { old->list(); }), cvn::disconnected_message());
        QCOMPARE(drive.store().secrets(drive.id()), reconnected);
        QCOMPARE(names_of(drive.provider()->list()), QStringList{"a.txt"});
    }

    void tokens_and_client_secret_stay_inside_the_sealed_file()
    {
        OAuthDrive drive(OAuthKind::google);
        drive.servers().register_client(OAuthKind::google, "sealed-client", "Client-Secret-Recognisable-7");
        // The tokens are issued to this client, so the client_id saved below has to match for the
        // refresh to be accepted.
        const cvn::test::OAuthTokens tokens = drive.servers().issue_tokens(OAuthKind::google, "sealed-client");
        cvn::ConnectionFields settings = drive.settings();
        settings.set("client_id", "sealed-client");
        const ConnectionSecrets secrets{{"access_token", QString::fromStdString(tokens.access)},
                                        {"refresh_token", QString::fromStdString(tokens.refresh)},
                                        {"client_secret", "Client-Secret-Recognisable-7"}};
        drive.store().save(settings, secrets, drive.id());
        drive.servers().add_file(OAuthKind::google, "a.txt", "a");
        // Forces a refresh and with it another save, so the scan below also covers what the
        // provider writes by itself.
        drive.servers().expire_access_tokens();
        const auto provider = drive.provider();
        QCOMPARE(names_of(provider->list()), QStringList{"a.txt"});
        const ConnectionSecrets refreshed = drive.store().secrets(drive.id());
        QVERIFY(refreshed.value("access_token") != secrets.value("access_token"));

        QList<QByteArray> needles;
        // Gathers the values from all three stages: the fixture's first tokens, the saved ones and
        // the refreshed ones. Every value must be non-empty, because an empty needle is contained
        // in any file.
        for (const ConnectionSecrets& record : {secrets, refreshed, drive.first_secrets()}) {
            for (const QString& value : record)
                needles << value.toUtf8();
        }
        const QString sealed = drive.store().entry(drive.id())->secret_ref + ".dpapi";
        int files = 0;
        QDirIterator walk(drive.store().root(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (walk.hasNext()) {
            const QString path = walk.next();
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QByteArray content = file.readAll();
            ++files;
            for (const QByteArray& needle : needles)
                QVERIFY2(!content.contains(needle), qPrintable(walk.fileName()));
        }
        // An exact count also catches leftovers: a sealed file from an earlier save that was not
        // removed would raise it.
        QCOMPARE(files, 2);
        QVERIFY(QFile::exists(drive.store().root() + "/" + sealed));
    }
};

// The generated moc file is included below the class because Q_OBJECT stands in a source file
// here, and the generated code needs the full class definition.
CVN_TEST_MAIN(TestOAuthFaults)
#include "tst_oauth_faults.moc"

// The settings a connection may be saved with, and how they are normalised.
#include "storage/connections/connection_validation.h"

#include "storage/connections/connection_error.h"
#include "support/fixtures/test_main.h"

using cvn::ConnectionError;
using cvn::ConnectionFields;
using cvn::ConnectionSecrets;

namespace {

// Runs validate_connection over small variations of one valid B2 connection. The first table pairs
// each variation with the message and status of its refusal, or with empty texts when it is
// accepted; the second gives the exact fields that come back. In the refusals, "Sign-in required"
// goes with an unusable provider or missing credentials, and "Offline" with settings to correct.
const ConnectionSecrets KEYS{{"access_key", "key-id"}, {"secret_key", "secret"}};

// "field=value;field=value" over a valid B2 connection; "field=-" removes the field.
ConnectionFields b2_with(const QString& changes)
{
    ConnectionFields settings{{"provider", "b2"},
                              {"name", "Photos"},
                              {"access_mode", "read_only"},
                              {"endpoint", "https://s3.us-west-004.backblazeb2.com"},
                              {"region", "us-west-004"},
                              {"bucket", "photos"},
                              {"prefix", ""}};
    // Empty parts are skipped, so "" leaves the base connection as it is and a trailing semicolon
    // does no harm.
    for (const QString& change : changes.split(u';', Qt::SkipEmptyParts)) {
        const QString name = change.section(u'=', 0, 0);
        // Takes everything after the first "=", so an endpoint ending in "?a=1" arrives whole. A
        // value cannot contain a semicolon.
        const QString value = change.section(u'=', 1);
        if (value == u"-")
            settings.remove(name);
        else
            settings.set(name, value);
    }
    return settings;
}

}  // namespace

class TestConnectionValidation : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void settings_are_checked_in_order_data()
    {
        QTest::addColumn<QString>("changes");
        QTest::addColumn<bool>("with_keys");
        QTest::addColumn<QString>("message");  // empty: accepted
        QTest::addColumn<QString>("status");

        const QString name = QString::fromUtf8("Enter a connection name (1\u2013100 characters).");
        const QString url = "Use an HTTPS endpoint without credentials, query strings or a path.";
        const QString b2_host = "Use the Backblaze B2 S3 endpoint shown for your bucket.";
        const QString escape = "Folder prefix must stay inside the bucket.";
        QTest::newRow("valid B2") << "" << true << "" << "";
        QTest::newRow("bad access mode") << "access_mode=write" << true << "Choose read-only or read/write access." << "Offline";
        QTest::newRow("unknown kind") << "provider=ftp" << true << "This provider is not available for direct connections." << "Sign-in required";
        QTest::newRow("unavailable kind") << "provider=box" << true << "This provider is not available for direct connections." << "Sign-in required";
        QTest::newRow("100 characters") << "name=" + QString(100, u'n') << true << "" << "";
        QTest::newRow("101 characters") << "name=" + QString(101, u'n') << true << name << "Offline";
        // The emoji takes two UTF-16 units, so this name has a QString size of 101 but only 100
        // characters. The limit counts characters.
        QTest::newRow("99 and an emoji") << "name=" + QString(99, u'n') + QString::fromUtf8("\U0001F600") << true << "" << "";
        QTest::newRow("blank name") << "name=   " << true << name << "Offline";
        // Trimming would not reach a tab between letters, so control characters need a check of
        // their own.
        QTest::newRow("tab inside the name") << "name=a\tb" << true << name << "Offline";
        QTest::newRow("no keys") << "" << false << "Enter the scoped access key and secret key." << "Sign-in required";
        QTest::newRow("all buckets on S3") << "provider=s3;endpoint=;region=eu-west-1;all_buckets=true" << true << "All buckets is currently available only for Backblaze B2." << "Offline";
        // The prefix still has a folder name once its slashes are stripped. A lone slash is
        // accepted, as the normalising table shows. The flag is read in any letter case.
        QTest::newRow("all buckets with a prefix") << "all_buckets=TRUE;prefix=/a/" << true << "Leave the root folder prefix empty when browsing all buckets." << "Offline";
        QTest::newRow("no bucket") << "bucket=" << true << "Enter the bucket name." << "Offline";
        QTest::newRow("bucket with a slash") << "bucket=a/b" << true << "Bucket name must not contain a path." << "Offline";
        QTest::newRow("bucket with a backslash") << "bucket=a\\b" << true << "Bucket name must not contain a path." << "Offline";
        QTest::newRow("B2 without endpoint") << "endpoint=" << true << QString::fromUtf8("Enter the provider\u2019s S3 HTTPS endpoint.") << "Offline";
        QTest::newRow("endpoint with a path") << "endpoint=https://s3.us-west-004.backblazeb2.com/bucket" << true << url << "Offline";
        QTest::newRow("endpoint with a query") << "endpoint=https://s3.us-west-004.backblazeb2.com/?a=1" << true << url << "Offline";
        QTest::newRow("endpoint with a user") << "endpoint=https://me@s3.us-west-004.backblazeb2.com" << true << url << "Offline";
        // The user name is empty here, so testing it for content would not notice the "@".
        QTest::newRow("endpoint with a lone @") << "endpoint=https://@s3.us-west-004.backblazeb2.com" << true << url << "Offline";
        QTest::newRow("endpoint with a fragment") << "endpoint=https://s3.us-west-004.backblazeb2.com#x" << true << url << "Offline";
        QTest::newRow("plain http") << "endpoint=http://s3.us-west-004.backblazeb2.com" << true << url << "Offline";
        // The host must be a name below the vendor's domain; the domain alone is not enough.
        QTest::newRow("bare vendor domain") << "endpoint=https://backblazeb2.com" << true << b2_host << "Offline";
        // The vendor's domain has to end the host name, not merely occur in it.
        QTest::newRow("vendor domain inside another") << "endpoint=https://x.backblazeb2.com.evil.test" << true << b2_host << "Offline";
        // A port, upper-case letters and a single slash as the path are all allowed.
        QTest::newRow("port and upper-case host") << "endpoint=https://S3.US-WEST-004.BackblazeB2.com:8443/" << true << "" << "";
        QTest::newRow("R2 on an AWS host") << "provider=r2;endpoint=https://s3.amazonaws.com" << true << "Use the Cloudflare R2 S3 endpoint shown for your account." << "Offline";
        QTest::newRow("S3 on a B2 host") << "provider=s3;endpoint=https://s3.us-west-004.backblazeb2.com" << true << "Use an Amazon S3 endpoint, or leave endpoint empty for AWS defaults." << "Offline";
        // S3 may leave the endpoint empty, but then the region has to be given.
        QTest::newRow("S3 without region") << "provider=s3;endpoint=;region=" << true << "Enter the AWS bucket region." << "Offline";
        QTest::newRow("prefix with a parent step") << "prefix=a/../b" << true << escape << "Offline";
        QTest::newRow("prefix with a backslash") << "prefix=a\\b" << true << escape << "Offline";
        // The access keys are supplied here, but they do not stand in for the client id that an
        // OAuth provider needs.
        QTest::newRow("OAuth without client id") << "provider=onedrive" << true << "A registered desktop OAuth client ID/app key is required." << "Sign-in required";
    }

    void settings_are_checked_in_order()
    {
        QFETCH(QString, changes);
        QFETCH(bool, with_keys);
        QFETCH(QString, message);
        QFETCH(QString, status);
        try {
            // Reaching the next line means the settings were accepted, which only a row with an
            // empty message allows. A refusal in such a row fails in the handler, where its text
            // does not match the empty one.
            cvn::validate_connection(b2_with(changes), with_keys ? KEYS : ConnectionSecrets());
            QVERIFY2(message.isEmpty(), "accepted");
        } catch (const ConnectionError& error) {
            QCOMPARE(error.message(), message);
            QCOMPARE(error.status(), status);
        }
    }

    void accepted_settings_are_normalised_data()
    {
        QTest::addColumn<QString>("changes");
        QTest::addColumn<QString>("expected");  // the validated fields, "name=value;…"
        // "True" becomes "true", the lone slash becomes an empty prefix, the name is trimmed, and
        // the base connection's bucket is emptied because all buckets are browsed.
        QTest::newRow("B2 all buckets with a lone slash")
            << "all_buckets=True;prefix=/;name= Photos "
            << "provider=b2;name=Photos;access_mode=read_only;endpoint=https://s3.us-west-004.backblazeb2.com;"
               "region=us-west-004;bucket=;prefix=;all_buckets=true";
        // The access_mode was removed and stays absent, so no default is filled in. Only the outer
        // slashes of the prefix go.
        QTest::newRow("S3 without endpoint")
            << "provider=s3;endpoint=;region=ap-southeast-1;access_mode=-;prefix=/a/b/"
            << "provider=s3;name=Photos;endpoint=;region=ap-southeast-1;bucket=photos;prefix=a/b";
        // An empty region becomes "auto" for R2, a missing prefix comes back as an empty one, and
        // the stray secret_key is dropped.
        QTest::newRow("R2 with an empty region")
            << "provider=r2;endpoint=https://acct.r2.cloudflarestorage.com;region=;prefix=-;secret_key=leak"
            << "provider=r2;name=Photos;access_mode=read_only;endpoint=https://acct.r2.cloudflarestorage.com;"
               "region=auto;bucket=photos;prefix=";
        // Asking to write is not an error for this provider; the mode is lowered to read_only
        // instead.
        QTest::newRow("OAuth drive asking to write")
            << "provider=dropbox;access_mode=read_write;client_id= app-key ;endpoint=-;region=-;bucket=-;prefix=-"
            << "provider=dropbox;name=Photos;access_mode=read_only;client_id=app-key";
    }

    void accepted_settings_are_normalised()
    {
        QFETCH(QString, changes);
        QFETCH(QString, expected);
        const ConnectionFields result = cvn::validate_connection(b2_with(changes), KEYS);
        QStringList fields;
        // Joining the fields into one text makes their order and any surplus field count in the
        // comparison.
        for (const auto& [name, value] : result.fields())
            fields << name + u'=' + value;
        QCOMPARE(fields.join(u';'), expected);
    }
};

CVN_TEST_MAIN(TestConnectionValidation)
#include "tst_connection_validation.moc"

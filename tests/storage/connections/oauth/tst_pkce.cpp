// The sign-in's one-time values: lengths, alphabet, freshness, and the S256
// challenge of RFC 7636's own example.
#include "storage/connections/oauth/pkce.h"

#include "support/fixtures/test_main.h"

#include <QRegularExpression>
#include <QSet>

// Draws one-time sign-in values in bulk and checks each by itself, then the whole batch for
// repeats and missing symbols. One data table drives both generators, since they differ only in
// length. The challenge is a pure function of its verifier, so a fixed input pins its exact
// output.
class TestPkce : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void values_are_fresh_unpadded_base64url_data()
    {
        QTest::addColumn<bool>("verifier");
        QTest::addColumn<int>("length");
        // 86 characters is what 64 bytes take in base64url without padding (64 × 8 / 6, rounded
        // up), and 43 is what 32 bytes take.
        QTest::newRow("verifier") << true << 86;
        QTest::newRow("state") << false << 43;
    }

    void values_are_fresh_unpadded_base64url()
    {
        QFETCH(bool, verifier);
        QFETCH(int, length);
        const QRegularExpression alphabet("^[A-Za-z0-9_-]+$");
        QSet<QString> seen;
        QSet<QChar> characters;
        // Even the shorter value yields 200 × 43 = 8600 characters, about 134 for each of the 64
        // symbols, so a fair source practically cannot miss one.
        for (int round = 0; round < 200; ++round) {
            const QString value = verifier ? cvn::pkce_verifier() : cvn::sign_in_state();
            QCOMPARE(value.size(), length);
            QVERIFY2(alphabet.match(value).hasMatch(), qPrintable(value));
            seen.insert(value);
            for (QChar c : value)
                characters.insert(c);
        }
        QCOMPARE(seen.size(), 200);
        // Random bytes reach the whole alphabet, "-" and "_" included.
        QCOMPARE(characters.size(), 64);
    }

    void the_challenge_is_s256_of_the_verifier()
    {
        QCOMPARE(cvn::pkce_challenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
                 QStringLiteral("E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"));
        QCOMPARE(cvn::pkce_challenge(cvn::pkce_verifier()).size(), 43);
    }
};

CVN_TEST_MAIN(TestPkce)
#include "tst_pkce.moc"

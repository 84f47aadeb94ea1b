// The s3rver harness: it starts the pinned npm server on loopback with the buckets a
// test asks for, a client we did not write can talk to it, and it is gone afterwards.
#include "support/fixtures/test_main.h"
#include "support/s3/s3_boto3_check.h"
#include "support/s3/s3rver_process.h"

#include <QTcpSocket>

#include <memory>

class TestS3rverProcess : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void answers_list_buckets_with_the_asked_buckets()
    {
        std::unique_ptr<cvn::test::S3rverProcess> s3rver;
        try {
            s3rver = std::make_unique<cvn::test::S3rverProcess>(std::vector<std::string>{"alpha", "beta-2"});
        } catch (const std::exception& error) {
            QFAIL(error.what());
        }
        QVERIFY(QDir(QString::fromStdString(s3rver->directory())).exists());
        QCOMPARE(s3rver->endpoint(), "http://127.0.0.1:" + std::to_string(s3rver->port()));
        const auto result = cvn::test::run_boto3_check(s3rver->endpoint(), s3rver->key_id(), s3rver->secret(), {},
                                                       {"list-buckets", "alpha", "beta-2"});
        QVERIFY2(result.exit_code == 0, qPrintable(result.output));
    }

    void stops_listening_when_destroyed()
    {
        int port = 0;
        QString directory;
        {
            cvn::test::S3rverProcess s3rver;
            port = s3rver.port();
            directory = QString::fromStdString(s3rver.directory());
            QTcpSocket probe;
            probe.connectToHost(QStringLiteral("127.0.0.1"), static_cast<quint16>(port));
            QVERIFY2(probe.waitForConnected(5000), qPrintable(probe.errorString()));
        }
        QTcpSocket probe;
        probe.connectToHost(QStringLiteral("127.0.0.1"), static_cast<quint16>(port));
        QVERIFY(!probe.waitForConnected(2000));
        QVERIFY(!QDir(directory).exists());
    }
};

CVN_TEST_MAIN(TestS3rverProcess)
#include "tst_s3rver_process.moc"

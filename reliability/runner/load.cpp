// Many objects while 1 % of the requests answer 503 SlowDown: a folder of
// 100,000 objects listed, and a tree of 10,000 small files downloaded. Every
// listing must be whole and every file arrive through the retries; the peak
// resident size of each is reported. Smaller twins (1,000 and 200) are the
// quick run's sample.
#include "campaign_table.h"
#include "slow_down.h"
#include "storage/builtin/cloud_buckets_provider.h"
#include "support/s3/s3_test_server.h"
#include "transfer_stage.h"

#include <QFile>
#include <QSet>

#include <memory>

namespace cvn::reliability {
namespace {

using test::TransferSide;

// The process's peak resident size since the last reset, in MiB; -1 when unknown.
class PeakResident {
public:
    PeakResident()
    {
        QFile reset(QStringLiteral("/proc/self/clear_refs"));
        if (reset.open(QIODevice::WriteOnly))
            reset.write("5");
    }

    qint64 mib() const
    {
        QFile status(QStringLiteral("/proc/self/status"));
        if (!status.open(QIODevice::ReadOnly))
            return -1;
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("VmHWM:"))
                return line.mid(6).trimmed().split(' ').front().toLongLong() / 1024;
        }
        return -1;
    }
};

Case listing_case(const std::shared_ptr<TransferStage>& stage, int objects, quint32 seed, bool slow)
{
    return {QStringLiteral("a folder of %1 objects listed").arg(objects),
            [stage, objects, seed](Findings& found) {
                test::S3TestServer& server = stage->server();
                const std::string prefix = "load/listed" + std::to_string(objects) + "/";
                for (int i = 0; i < objects; ++i)
                    server.put_object(TransferStage::BUCKET, prefix + "o" + std::to_string(i), "x");
                const PeakResident peak;
                // The listing's pages and the HeadObject of every row.
                slow_down_one_percent(server, {}, objects + objects / 1000 + 1, seed);
                CloudBucketsProvider provider(stage->account());
                QSet<QString> names;
                try {
                    for (const ProviderItem& item :
                         provider.list(QString::fromLatin1(TransferStage::BUCKET) + "/" + QString::fromStdString(prefix).chopped(1)))
                        names.insert(item.name);
                } catch (const std::exception& error) {
                    found.fail(QStringLiteral("the listing failed: ") + QString::fromUtf8(error.what()));
                }
                server.clear_faults();
                found.figure = QStringLiteral("peak resident %1 MiB").arg(peak.mib());
                if (names.size() != objects)
                    found.fail(QStringLiteral("%1 of %2 objects listed").arg(names.size()).arg(objects));
                for (int i = 0; i < objects && found.holds(); ++i) {
                    if (!names.contains(QStringLiteral("o%1").arg(i)))
                        found.fail(QStringLiteral("o%1 missing from the listing").arg(i));
                }
                for (const std::string& key : server.keys(TransferStage::BUCKET)) {
                    if (key.compare(0, prefix.size(), prefix) == 0)
                        server.delete_object(TransferStage::BUCKET, key);
                }
            },
            slow};
}

Case downloads_case(const std::shared_ptr<TransferStage>& stage, int files, quint32 seed, bool slow)
{
    TransferCase spec{.from = TransferSide::cloud, .to = TransferSide::local, .size = 100, .files = files,
                      .expect = Expect::success, .timeout_ms = 900000};
    spec.fault = [files, seed](const FaultScene& scene) {
        slow_down_one_percent(scene.server, {.method = "GET"}, files + files / 500, seed);
    };
    return {QStringLiteral("%1 small files downloaded").arg(files),
            [stage, spec](Findings& found) {
                const PeakResident peak;
                stage->run(spec, found);
                found.figure = QStringLiteral("peak resident %1 MiB").arg(peak.mib());
            },
            slow};
}

}  // namespace

Campaign load_campaign()
{
    return {QStringLiteral("load"), QStringLiteral("7 load"), [](QRandomGenerator& random) {
                auto stage = std::make_shared<TransferStage>();
                std::vector<Case> cases;
                for (const bool slow : {false, true}) {
                    cases.push_back(listing_case(stage, slow ? 100000 : 1000, random.generate(), slow));
                    cases.push_back(downloads_case(stage, slow ? 10000 : 200, random.generate(), slow));
                }
                return cases;
            }};
}

}  // namespace cvn::reliability

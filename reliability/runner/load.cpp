// Many objects while 1 % of the requests answer 503 SlowDown: a folder of
// 100,000 objects listed, and a tree of 10,000 small files downloaded. Every
// listing must be whole and every file arrive through the retries; the peak
// resident size of each is reported. Smaller twins (1,000 and 200) are the
// quick run's sample. Full runs also extract a ZIP member past 4 GiB.
#include "campaign_table.h"
#include "peak_resident.h"
#include "slow_down.h"
#include "storage/builtin/cloud_buckets_provider.h"
#include "storage/zip/archive_extraction.h"
#include "support/fixtures/temp_tree.h"
#include "support/fixtures/zip_fixtures.h"
#include "support/s3/s3_test_server.h"
#include "transfer_stage.h"

#include <QFile>
#include <QSet>

#include <memory>

namespace cvn::reliability {
namespace {

using test::TransferSide;


// Puts objects named o0, o1 and so on, lists their folder through the provider while some requests
// fail, and compares the names. The faults are spread over objects + objects / 1000 + 1 requests:
// 1,002 for 1,000 objects and 100,101 for 100,000.
Case listing_case(const std::shared_ptr<TransferStage>& stage, int objects, quint32 seed, bool slow)
{
    return {QStringLiteral("a folder of %1 objects listed").arg(objects),
            [stage, objects, seed](Findings& found) {
                test::S3TestServer& server = stage->server();
                // The count in the prefix keeps the small and the large case apart in the bucket
                // they share.
                const std::string prefix = "load/listed" + std::to_string(objects) + "/";
                for (int i = 0; i < objects; ++i)
                    server.put_object(TransferStage::BUCKET, prefix + "o" + std::to_string(i), "x");
                const PeakResident peak;
                // The listing's pages and the HeadObject of every row.
                slow_down_one_percent(server, {}, objects + objects / 1000 + 1, seed);
                CloudBucketsProvider provider(stage->account());
                // A set, so a row listed twice counts once and cannot make up for a missing one.
                QSet<QString> names;
                // A failed listing is noted instead of thrown on, because the faults and objects
                // below must still be cleared from the server that later cases use.
                try {
                    // The provider gets the folder without its closing slash: "load/listed1000/"
                    // becomes the bucket name followed by "/load/listed1000".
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
                // A matching count could still hide a wrong name, so each expected one is looked
                // up. The loop runs only while the findings hold, which spares a line per missing
                // object once something has failed.
                for (int i = 0; i < objects && found.holds(); ++i) {
                    if (!names.contains(QStringLiteral("o%1").arg(i)))
                        found.fail(QStringLiteral("o%1 missing from the listing").arg(i));
                }
                // Deletes by prefix, so that objects other cases put in the same bucket stay.
                for (const std::string& key : server.keys(TransferStage::BUCKET)) {
                    if (key.compare(0, prefix.size(), prefix) == 0)
                        server.delete_object(TransferStage::BUCKET, key);
                }
            },
            slow};
}

// Faults apply to GET requests alone and are spread over files + files / 500 of them: 200 for 200
// files, since the division gives 0, and 10,020 for 10,000. The time limit of 900,000 ms is 15
// minutes.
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
                // Set after the run, so the peak covers the whole transfer and replaces any figure
                // the run wrote.
                found.figure = QStringLiteral("peak resident %1 MiB").arg(peak.mib());
            },
            slow};
}

// A member past 4 GiB, which only ZIP64 can describe, deflated from a sparse
// source: it must come out whole, its last bytes in place, in bounded memory.
Case large_zip_member_case()
{
    return {QStringLiteral("a ZIP member of 4.5 GiB extracted"),
            [](Findings& found) {
                // 9 × 2^29 is 4,831,838,208 bytes, or 4.5 GiB. The cast comes before the shift
                // because the result does not fit a 32-bit int.
                constexpr qint64 SIZE = qint64(9) << 29;
                constexpr qint64 MEMORY_BOUND_MIB = 256;
                // The rest of the source is zeros, so a distinct ending shows whether the last
                // bytes landed at the right offset.
                const QByteArray tail = "the last bytes of a large member";
                test::TempTree tree;
                test::write_sparse_file(tree.path(QStringLiteral("large.bin")), SIZE, tail);
                test::write_file_zip(tree.path(QStringLiteral("large.zip")), QStringLiteral("large.bin"),
                                     tree.path(QStringLiteral("large.bin")));
                const QString to = tree.make_folder(QStringLiteral("out"));
                const PeakResident peak;
                try {
                    extract_archive(tree.path(QStringLiteral("large.zip")), to, {}, {});
                } catch (const std::exception& failure) {
                    found.ending = QString::fromUtf8(failure.what());
                    found.fail(QStringLiteral("the extraction failed: ") + found.ending);
                    // There is no finished member to measure or read after a failure.
                    return;
                }
                found.figure = QStringLiteral("peak resident %1 MiB").arg(peak.mib());
                if (peak.growth_mib() > MEMORY_BOUND_MIB)
                    found.fail(QStringLiteral("memory grew by %1 MiB").arg(peak.growth_mib()));
                QFile out(to + QStringLiteral("/large.bin"));
                // The checks stop at the first that fails, so the seek runs only on a file of the
                // full size. Reading back just the tail avoids another pass over 4.5 GiB.
                if (!out.open(QIODevice::ReadOnly) || out.size() != SIZE || !out.seek(SIZE - tail.size())
                    || out.read(tail.size()) != tail) {
                    ++found.half_written;
                    found.fail(QStringLiteral("the member did not come out whole"));
                }
            },
            true};
}

}  // namespace

Campaign load_campaign()
{
    return {QStringLiteral("load"), QStringLiteral("7 load"), [](QRandomGenerator& random) {
                auto stage = std::make_shared<TransferStage>();
                std::vector<Case> cases;
                // Each size draws one seed for its listing and one for its downloads, in this
                // order. Adding or moving a draw changes the seeds of the cases after it, and so
                // what an earlier seed and case number replay. The cases share one stage, which
                // their captured pointers keep alive after this function returns.
                for (const bool slow : {false, true}) {
                    cases.push_back(listing_case(stage, slow ? 100000 : 1000, random.generate(), slow));
                    cases.push_back(downloads_case(stage, slow ? 10000 : 200, random.generate(), slow));
                }
                cases.push_back(large_zip_member_case());
                return cases;
            }};
}

}  // namespace cvn::reliability

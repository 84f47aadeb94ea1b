/*
 * Draws one moment from the caller's generator, so the same seed and order of calls repeat it.
 */
#include "transfer_moments.h"

namespace cvn::reliability {

Moment seeded_moment(const Road& road, int requests, int latest_ms, QRandomGenerator& random, bool on_request)
{
    Moment moment;
    // A local road or on_request skips the coin draw, which shifts what later draws return.
    if (road.from != road.to && (on_request || random.bounded(2) == 0)) {
        // With requests 3, bounded() gives 0 to 2 and this 1 to 3.
        moment.nth_request = 1 + int(random.bounded(requests));
        moment.method = road.from == test::TransferSide::cloud ? "GET" : "PUT";
        moment.text = QStringLiteral("as %1 %2 arrives").arg(QString::fromStdString(moment.method)).arg(*moment.nth_request);
    } else {
        moment.after = std::chrono::milliseconds(random.bounded(latest_ms));
        moment.text = QStringLiteral("after %1 ms").arg(moment.after.count());
    }
    return moment;
}

}  // namespace cvn::reliability

/*
 * Makes one seeded draw per request number and arms a 503 on the server for each below
 * ERROR_PERCENT, so a seed repeats its failures.
 */
#include "slow_down.h"

#include <QRandomGenerator>

namespace cvn::reliability {

void slow_down_one_percent(test::S3TestServer& server, test::RequestSelector which, int requests, quint32 seed)
{
    QRandomGenerator random(seed);
    for (int nth = 1; nth <= requests; ++nth) {
        if (int(random.bounded(100)) < ERROR_PERCENT) {
            which.nth = nth;
            server.fail(which, 503, "SlowDown", "Please reduce your request rate.");
        }
    }
}

}  // namespace cvn::reliability

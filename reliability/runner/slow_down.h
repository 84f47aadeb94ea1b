// 503 SlowDown on a seeded share of a server's requests, as a busy service
// answers: what the load and search campaigns run under.
#pragma once

#include "support/s3/s3_test_server.h"

#include <QtGlobal>

namespace cvn::reliability {

inline constexpr int ERROR_PERCENT = 1;

// Arms 503 SlowDown on a seeded ERROR_PERCENT of the first `requests` requests the selector picks.
void slow_down_one_percent(test::S3TestServer& server, test::RequestSelector which, int requests, quint32 seed);

}  // namespace cvn::reliability

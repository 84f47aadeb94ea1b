// The roads a transfer takes (on the local disk, up, down) and a seeded
// moment on one: as a seeded request of the job reaches the server (GET
// down, PUT up; only a road with a server has one), or after a seeded pause
// from the job's start.
// The cancel and kill campaigns act at these moments.
#pragma once

#include "support/fixtures/transfer_fixture.h"

#include <QRandomGenerator>
#include <QString>

#include <array>
#include <chrono>
#include <optional>
#include <string>

namespace cvn::reliability {

struct Road {
    test::TransferSide from;
    test::TransferSide to;
    const char* name;
};

inline constexpr std::array ROADS{Road{test::TransferSide::local, test::TransferSide::local, "local"},
                                  Road{test::TransferSide::local, test::TransferSide::cloud, "upload"},
                                  Road{test::TransferSide::cloud, test::TransferSide::local, "download"}};

struct Moment {
    std::optional<int> nth_request;  // the job's nth request of `method`, else the pause
    std::string method;
    std::chrono::milliseconds after{0};
    QString text;  // "as GET 3 arrives", "after 120 ms"
};

// `requests`: how many requests of its kind the job sends at least. A road
// with a server takes a request or a pause at random, unless `on_request`.
Moment seeded_moment(const Road& road, int requests, int latest_ms, QRandomGenerator& random,
                     bool on_request = false);

}  // namespace cvn::reliability

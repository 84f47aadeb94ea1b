#include "studios/calc/rate_worker.h"

#include "cvn/s3/s3_errors.h"

namespace cvn::calc {

RateWorker::RateWorker(RateFeed feed, QObject* parent)
    : QThread(parent)
    , feed_(std::move(feed))
{
}

void RateWorker::run()
{
    try {
        Q_EMIT completed(fetch_rate_set(feed_, [this] { return isInterruptionRequested(); }), QString());
    } catch (const s3::TransferCancelled&) {
        return;
    } catch (const RateFeedError& error) {
        Q_EMIT completed(std::nullopt, error.message());
    } catch (const std::exception& error) {
        Q_EMIT completed(std::nullopt, QString::fromStdString(error.what()));
    }
}

}  // namespace cvn::calc

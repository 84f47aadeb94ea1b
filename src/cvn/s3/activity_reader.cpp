/*
 * Passes every call on to the wrapped body and reports the size of each read to the callback.
 */
#include "cvn/s3/activity_reader.h"

namespace cvn::s3 {

ActivityReader::ActivityReader(std::shared_ptr<RequestBody> inner, std::function<void(std::uint64_t)> on_read)
    : inner_(std::move(inner))
    , on_read_(std::move(on_read))
{
}

std::uint64_t ActivityReader::size() const
{
    return inner_->size();
}

std::size_t ActivityReader::read(char* buffer, std::size_t max)
{
    const std::size_t got = inner_->read(buffer, max);
    // A read that returned nothing is not reported, and an empty callback is skipped.
    if (got > 0 && on_read_)
        on_read_(got);
    return got;
}

void ActivityReader::rewind()
{
    inner_->rewind();
}

}  // namespace cvn::s3

// An upload body that tells a callback how many bytes each read took from it:
// bytes read from the local file, not bytes the service acknowledged. A body
// the client reads twice (a retried request) is counted twice, so callers cap
// what they show at the file's size.
#pragma once

#include "cvn/s3/s3_http.h"

#include <functional>
#include <memory>

namespace cvn::s3 {

class ActivityReader final : public RequestBody {
public:
    // `on_read` runs on the sending thread after each read that returned data;
    // what it throws abandons the request and leaves the client as thrown.
    ActivityReader(std::shared_ptr<RequestBody> inner, std::function<void(std::uint64_t bytes)> on_read);

    std::uint64_t size() const override;
    std::size_t read(char* buffer, std::size_t max) override;
    void rewind() override;

private:
    std::shared_ptr<RequestBody> inner_;
    std::function<void(std::uint64_t)> on_read_;
};

}  // namespace cvn::s3

// Fills a bucket for a bench: many small objects put side by side.
#pragma once

#include "cvn/s3/s3_client.h"

#include <functional>

namespace cvn::bench {

// Puts `count` objects on a few threads, each with the arguments `args_of`
// gives its index; ends the bench with `failure` when any put fails.
void put_objects(const s3::S3Client& client, int count, const std::function<s3::PutObjectArgs(int index)>& args_of,
                 const char* failure);

}  // namespace cvn::bench

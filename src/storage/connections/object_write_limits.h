// The sizes that decide how a file goes up to a connection, and the parts a
// multipart upload of a given size takes.
#pragma once

#include <QtGlobal>

namespace cvn {

inline constexpr qint64 SINGLE_PUT_LIMIT = 5368709120;      // 5 GiB: the largest single PutObject
inline constexpr qint64 MAX_UPLOAD_SIZE = 21474836480;      // 20 GiB: the largest file upload_file takes
inline constexpr qint64 MULTIPART_PART_SIZE = 33554432;     // 32 MiB: every part but the last
inline constexpr qint64 SAVE_BACK_LIMIT = 5368709120;       // 5 GiB: the largest edited file saved back
inline constexpr qint64 SINGLE_COPY_LIMIT = 5368709120;     // 5 GiB: the largest single CopyObject

// The program uses the defaults; tests lower them to reach multipart uploads
// and the client's copies in parts with small files.
struct UploadLimits {
    qint64 single_put_limit = SINGLE_PUT_LIMIT;
    qint64 part_size = MULTIPART_PART_SIZE;
    qint64 single_copy_limit = SINGLE_COPY_LIMIT;
};

struct UploadPlan {
    bool multipart = false;
    qint64 parts = 1;
    qint64 last_part_size = 0;  // the whole file for a single put

    friend bool operator==(const UploadPlan&, const UploadPlan&) = default;
};

// A file up to the single-put limit goes in one put; a larger one in parts of
// the part size, the last holding the rest.
UploadPlan upload_plan(qint64 size, const UploadLimits& limits = {});

}  // namespace cvn

// The start's cleanup of multipart uploads a killed run left open on the
// named connections of one store.
#pragma once

#include "cvn/cloud/leftover_cleanup.h"

namespace cvn {

class ConnectionStore;

// Aborts the journalled upload on its connection, which must still be in
// `store` (which must outlive the function) at the endpoint it was opened
// on; none otherwise. False when the abort failed (a disconnected
// connection included): the next start tries again.
cloud::ConnectionUploadAbort connection_upload_aborter(ConnectionStore& store);

}  // namespace cvn

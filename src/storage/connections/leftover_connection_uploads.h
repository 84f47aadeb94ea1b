// The start's cleanup of multipart uploads a killed run left open on the
// named connections of one store.
#pragma once

#include "cvn/cloud/leftover_cleanup.h"

namespace cvn {

class ConnectionStore;

// Aborts the journalled upload on its connection: by its id, or for a run
// killed before the id came back, the key's uploads begun within its opening
// request's reach and before this start. The connection must still be in
// `store` (which must outlive the function) at the endpoint it was opened
// on; none otherwise. False when the abort failed (a disconnected
// connection included): the next start tries again.
cloud::ConnectionUploadAbort connection_upload_aborter(ConnectionStore& store);

}  // namespace cvn

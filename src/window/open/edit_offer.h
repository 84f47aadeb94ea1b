// Whether a cloud file about to open may become an editable copy that is
// saved back: only where the connection writes and its service can refuse
// to replace an object that changed (Amazon S3, Cloudflare R2). Elsewhere a
// writable connection's user is told that the copy stays local.
#pragma once

#include "window/studio_host/named_connection_access.h"

namespace cvn {

namespace ui {
class Prompts;
}

enum class OpenChoice {
    cancel,   // nothing opens, nothing is asked of the cloud
    preview,  // a copy nothing watches
    edit,     // an editable copy whose saves go back to the object
};

// Asks when the connection offers save-back (Yes, No or Cancel, No the
// default), tells a writable connection without it, and asks nothing of a
// read-only connection or the built-in cloud (`access` empty).
OpenChoice choose_open(const NamedConnectionAccess& access, ui::Prompts& prompts);

}  // namespace cvn

#include "studios/image/image_library.h"

#include "cvn/errors.h"

#include <vips/vips8>

namespace cvn {

namespace {

// The program writes no log: the library's warnings about damaged files
// become the failures the callers report, or nothing.
void drop_library_message(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}

struct ImageLibrary {
    bool started = false;

    ImageLibrary()
    {
        if (VIPS_INIT("corvane") != 0)
            return;
        g_log_set_handler("VIPS", GLogLevelFlags(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_MESSAGE | G_LOG_LEVEL_INFO
                                                 | G_LOG_LEVEL_DEBUG),
                          &drop_library_message, nullptr);
        // Loaders of formats Pixory does not offer (ImageMagick among them)
        // stay closed to files that only claim to be images.
        vips_block_untrusted_set(TRUE);
        // The cache would hand back a file's old pixels after it changed on disk.
        vips_cache_set_max(0);
        started = true;
    }
};

}  // namespace

void ensure_image_library()
{
    // A function-local static starts exactly once, safely from any thread.
    static const ImageLibrary library;
    if (!library.started)
        throw OperationError(QStringLiteral("The image library could not be started."));
}

}  // namespace cvn

// The image library behind Pixory's decoding, resampling and encoding.
#pragma once

namespace cvn {

// Starts the library once per process, from whichever thread asks first;
// later calls return at once. Throws an OperationError when it cannot start.
void ensure_image_library();

}  // namespace cvn

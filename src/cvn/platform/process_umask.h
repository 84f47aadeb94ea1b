// The process's file-creation mask, read without changing it.
#pragma once

#include <sys/types.h>

namespace cvn::platform {

// umask(2) can only be read by setting it, which for a moment would give any
// other thread's new files the wrong mode; the kernel's status file shows it
// unchanged. Where that file lacks it, the mask is read the old way.
mode_t process_umask();

}  // namespace cvn::platform

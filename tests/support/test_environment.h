// Gives each test process a private home and configuration, and clears the
// variables of the machine that would reach real accounts or change TLS.
#pragma once

#include <QString>

namespace cvn::test {

// Called once by CVN_TEST_MAIN before the application object exists. Sets HOME,
// the XDG folders, LOCALAPPDATA, APPDATA and CVN_PREFERENCES_PATH below a fresh
// temporary folder, and unsets B2_*, AWS_*, CLOUD_USERNAME, CA-bundle and proxy
// variables. Tests that need one set it themselves afterwards.
void isolate_environment();

// The private temporary folder that isolate_environment() created; removed at exit.
QString sandbox_root();

}  // namespace cvn::test

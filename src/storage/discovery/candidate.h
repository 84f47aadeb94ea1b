// One folder a discovery probe proposes, before it is checked.
#pragma once

#include <QString>

namespace cvn {

// How strongly a probe's finding counts; lower wins when two name one folder.
enum CandidatePriority : int {
    PRIORITY_ACCOUNT_RECORD = 0,    // a OneDrive account record, the Dropbox client's file
    PRIORITY_SYNC_ROOT = 5,
    PRIORITY_CLIENT_SETTING = 10,   // an environment variable, a configured mount point
    PRIORITY_VOLUME_LABEL = 30,
    PRIORITY_DRIVE = 50,
    PRIORITY_DEFAULT_FOLDER = 100,  // a folder of the usual name, as a fallback
};

// Immutable once built; probes hand candidates across threads by value.
//  - root:     the folder as found, possibly with %NAME% variables or a leading "~"
//  - provider: "OneDrive", "Google Drive", "Dropbox", "iCloud Drive", or empty for a drive
//  - label:    the display label
//  - source:   where it was found; becomes the location's discovery source
struct Candidate {
    QString root;
    QString provider;
    QString label;
    QString source;
    int priority = PRIORITY_DEFAULT_FOLDER;

    friend bool operator==(const Candidate&, const Candidate&) = default;
};

}  // namespace cvn

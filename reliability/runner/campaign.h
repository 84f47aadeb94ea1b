// What a campaign is to the runner: a named table of cases, each of which
// sets up its fixtures, injects one fault, runs the real code path and
// records in its findings every invariant that did not hold.
#pragma once

#include <QRandomGenerator>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace cvn::reliability {

// What one case found. The counts are the runner's columns; `broken` holds
// one line for every invariant that did not hold, the counted ones included.
struct Findings {
    int files_lost = 0;     // a source gone or changed without its whole copy
    int half_written = 0;   // a real name holding neither its old nor its whole new bytes
    int part_files = 0;     // part files left after the job ended
    int open_uploads = 0;   // multipart uploads left unfinished on the server
    int crashes = 0;        // a job that never ended, or a throw out of the code under test

    QStringList broken;
    QString ending;  // how the code under test ended, shown when one case is replayed
    QString figure;  // a measure printed beside the case's name in every run (a peak resident size)

    bool holds() const { return broken.isEmpty(); }
    void fail(const QString& what) { broken.push_back(what); }
};

struct Case {
    QString name;
    std::function<void(Findings&)> run;
    bool slow = false;  // waits out a client time limit, or is a full-size load: left out of quick runs
    bool in_every_quick_run = false;  // a fault that once got through: sampled by every quick run
};

struct Campaign {
    QString key;    // what --campaign takes: "dropped"
    QString title;  // the row's name: "dropped connections"
    // Every case; every random choice comes from `random`, seeded by the run.
    std::function<std::vector<Case>(QRandomGenerator& random)> cases;
};

}  // namespace cvn::reliability

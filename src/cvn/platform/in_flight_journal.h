// A small journal of the work that a killed process leaves behind (part files
// of downloads, open multipart uploads), so that the next start can clean up
// after it. Safe for many threads and processes at once: each change takes a
// lock on a sibling file and appends one line to "in-flight.json.changes";
// now and then the lines are folded into the journal, which is replaced in one
// rename. A kill at any point leaves both readable.
#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

namespace cvn::platform {

// The kinds of entry: a part file ("path"), a staging folder of a transfer or
// a ZIP job ("path"), a save-back's snapshot folder ("path") and a multipart upload ("endpoint", "bucket", "key" and,
// once created, "upload_id"; on a named connection also "connection", its id,
// and IN_FLIGHT_CREATE_SENT).
inline constexpr char IN_FLIGHT_PART_FILE[] = "part";
inline constexpr char IN_FLIGHT_STAGING_FOLDER[] = "staging";
inline constexpr char IN_FLIGHT_SNAPSHOT_FOLDER[] = "snapshot";
inline constexpr char IN_FLIGHT_UPLOAD[] = "upload";
// When the upload's opening request went out (UTC, ISO 8601): a run killed
// before its answer knows no id, and the upload it may have opened is found
// by its key and this time.
inline constexpr char IN_FLIGHT_CREATE_SENT[] = "create_sent";

// "<data folder>/Corvane/in-flight.json", read from the environment at the call.
QString in_flight_journal_path();

struct InFlightEntry {
    QString id;
    qint64 pid = 0;      // the process that recorded it
    QJsonObject fields;  // what is in flight: "kind" and what that kind needs
};

// Records `fields` under a fresh id. Empty when the journal could not be
// written: the work then goes on unrecorded, as before there was a journal.
QString record_in_flight(const QJsonObject& fields);
// Changes the fields of a recorded entry (an upload learns its id).
void update_in_flight(const QString& id, const QJsonObject& fields);
// Removes the entry; nothing when it is not there.
void forget_in_flight(const QString& id);
// Up to `limit` entries of processes that no longer run, oldest first; they
// stay recorded until forgotten.
QList<InFlightEntry> orphaned_in_flight(int limit);

// One entry for the life of the object.
class InFlightRecord {
public:
    explicit InFlightRecord(const QJsonObject& fields);
    ~InFlightRecord();
    InFlightRecord(const InFlightRecord&) = delete;
    InFlightRecord& operator=(const InFlightRecord&) = delete;

    void update(const QJsonObject& fields);
    // Leaves the entry for the next start to act on: work that could not be undone.
    void keep() { id_.clear(); }

private:
    QString id_;
};

}  // namespace cvn::platform

#pragma once
// The current patient's recorded services (rows of pp_special) as one in-memory list. Add item
// and the checklist forms add rows to it; only saveAll() writes it to the database.
#include "db/ClientDataSet.h"
#include "db/QueryLayer.h"

#include <QDateTime>
#include <QVariant>
#include <QVector>

class TDSDM;

// Who gave a service, where and when: the main window's staff, place and date boxes.
struct ServiceEntry
{
    QVariant doctor;
    QVariant place;
    QDateTime when;
};

// The patient and visit the services are recorded for.
struct Visit
{
    QString hn;
    QString vn;
};

struct SaveResult
{
    int written = 0;
    int failed = 0;
    QString firstError;
    // Why the rows failed, when pressing Save all again cannot help, or cannot tell.
    enum class Cause {
        Other,
        IdsTaken,         // the service number counter is behind the table
        ValueNotStorable, // a text the table's character set cannot hold
        ValueRefused,     // a value its column refused, or stored otherwise
        ConnectionLost,   // the connection failed while writing
        RowsGone,         // edited rows another workstation deleted
        RowsChanged,      // edited or deleted rows another workstation changed meanwhile
    } cause = Cause::Other;
    QString causeError; // the server's text for that cause
    // One line for each row whose value was refused: which row, which column, which value, why.
    QStringList refusedRows;
    // Rows written, but held in the table otherwise than given (which column, given and stored),
    // or not to be found as given: the nurse checks them in the HIS.
    QStringList alteredRows;
    // Edits and deletions not made because another workstation changed the row meanwhile.
    QStringList changedRows;
    int unconfirmed = 0; // sent when the connection failed: stored or not, nobody knows yet
    // Edited rows that are no longer in the table (another workstation deleted them): no Save all
    // can write them. Filled whatever the cause; the cause is RowsGone when they are all that
    // failed, and report() then asks whether to take them out of the list.
    QVector<quint64> goneRows;

    // What to tell the nurse: empty when everything was written as given.
    QString report() const;
};

class ServiceList
{
public:
    // The patient's rows from every day and visit; the list keeps the visit for what follows.
    void load(TDSDM& dm, const Visit& visit);
    // The statement load() reads the patient's rows with.
    static QString rowsSql(const QString& hn);
    const Visit& visit() const { return m_visit; }
    // Adds one row for the list's visit (or the given one) with a fresh pp_special_id, inserted
    // at the current row.
    void addService(TDSDM& dm, const QVariant& typeId, const ServiceEntry& entry);
    void addService(TDSDM& dm, const Visit& visit, const QVariant& typeId,
                    const ServiceEntry& entry);
    // One row for each service type, in order, their ids taken together: all are added or none.
    void addServices(TDSDM& dm, const Visit& visit, const QVector<QVariant>& typeIds,
                     const ServiceEntry& entry);
    // Writes the change log against the list's visit; the changes written leave the log, the
    // others stay for the next try and are counted in the result.
    SaveResult saveAll(TDSDM& dm);
    // Rows waiting to be written (a row being edited or inserted is completed first).
    int unsavedCount();
    // Takes rows out of the list and its change log without writing anything: for edited rows
    // whose table row is gone (SaveResult::goneRows).
    void takeOut(const QVector<quint64>& rows);
    // Reads the patient's rows again (one round trip), so that the list shows the table's keys
    // and values; what is not yet written stays in the list, but for edits and deletions of
    // rows changed meanwhile, which are dropped.
    void reload(TDSDM& dm);

    ClientDataSet pp_special_cds;

private:
    Visit m_visit;
    // New rows sent when a connection failed, with the values sent: stored or not, unknown.
    UnconfirmedRows m_unconfirmed;
};

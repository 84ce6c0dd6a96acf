#pragma once
// The start-up reads that tell who works at this computer, which patient is current and how
// the HIS is set up. They fill dm.session; the main window shows the results.
#include "db/DataPacket.h"
#include "db/ReadAhead.h"

#include <QString>
#include <memory>
#include <optional>

class TDSDM;

// The start-up steps send the reads they will make ahead, where no write of theirs before a read
// changes its answer, and take the answers where they always made the reads; the answers serve
// for as long as the returned object lives.
// LoadSessionUser's reads that need no answer: the login at this computer, the places and the
// active staff, in one round trip.
std::unique_ptr<ReadAhead> sendUserReadsAhead(TDSDM& dm);
// The first tick's: the header, the version check's first reading of the published build and the
// current patient's HN in one round trip; then what the visit context reads for that HN (the
// patient's name and, with a user, the service types and the patient's rows) in a second. The
// version check writes only its own sys_var key, which none of them reads.
std::unique_ptr<ReadAhead> sendTickReadsAhead(TDSDM& dm);

// The first round trip of each of the three steps: of LoadSessionUser, of the first tick, and of
// readHostSettings. They depend on no answer of the step before, which sends them early
// (ReadAhead::sendEarly) so that they travel while the program waits for the next step's timer.
QStringList userReads(TDSDM& dm);
QStringList tickReads();
QStringList snapshotReads(TDSDM& dm);

// Finds the HIS user logged in at this computer (onlineuser by the operating system's
// computer name) and the user's staff code; returns the user's display name.
QString findLoggedInUser(TDSDM& dm);
// The HN the HIS published for the current patient; empty when there is none. A NULL value
// throws Error.
QString readCurrentHn(TDSDM& dm);
// "pname fname lname" of the patient, as the HIS concatenates it.
QString readPatientName(TDSDM& dm, const QString& hn);
// The same, with no value when no row of patient has that HN.
std::optional<QString> findPatientName(TDSDM& dm, const QString& hn);
// The staff code of the logged-in user (empty for none).
QString readDoctorCode(TDSDM& dm, bool trailingBlank);
// Registers this computer in comdep (key: the host-lookup name upper-cased) when it is absent.
void registerComputer(TDSDM& dm);
// Reads the HIS-wide settings the HIS front end reads at start (their lasting effect is the
// sys_var keys they add), checks the ADMIN right, sets HospitalCode and DoctorCode, and
// connects the separate image database when the HIS has one. Steps that fail unguarded throw.
void readHostSettings(TDSDM& dm);

// The pick lists of the working area: places, active staff, and service types (with their
// codes, which the service box searches too).
DataPacket readPlaces(TDSDM& dm);
DataPacket readActiveStaff(TDSDM& dm);
DataPacket readServiceTypes(TDSDM& dm);
// "hospitalcode : hospitalname" of the HIS's configuration, for the window's header.
QString readHospitalHeader(TDSDM& dm);

#pragma once
// The patient whose HN the HIS published, as the main window read it at start: found, none
// published, or an HN that names no patient. Services are added only for a patient found.
#include <QString>

#include <optional>

class QLabel;
struct Messages;

class CurrentPatient
{
public:
    // hn as the HIS published it; name: the patient's, none when no patient has that HN.
    void read(const QString& hn, const std::optional<QString>& name);
    bool found() const { return m_state == State::Found; }
    // Why nothing can be added for the patient: Thai first, then the detail; empty when there is
    // a patient or none was read yet.
    QString refusal() const;
    // False, after saying why, when there is no patient to add services for.
    bool present(Messages& messages) const;
    // What the patient line shows: the HN and the name, or the Thai part of the refusal.
    QString line() const;
    // Shows line() on the patient line: a patient in blue, the refusal's Thai part in red (the
    // detail is for the message box).
    void show(QLabel& patientLine) const;

private:
    enum class State { NotRead, Found, NonePublished, NotInPatients } m_state = State::NotRead;
    QString m_hn;
    QString m_name;
};

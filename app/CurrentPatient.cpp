/*
 * Keeps the HN the HIS published and the state read() derives from it, and turns that state into
 * the patient line and the refusal message. refusal() is the one source of text: line() shows its
 * first line, present() shows all of it in a message box.
 */
#include "app/CurrentPatient.h"

#include "base/Messages.h"

#include <QLabel>

void CurrentPatient::read(const QString& hn, const std::optional<QString>& name)
{
    m_hn = hn;
    m_name = name.value_or(QString());
    // A blank or whitespace-only HN counts as none published; otherwise a missing name means no
    // patient row has that HN.
    if (hn.trimmed().isEmpty())
        m_state = State::NonePublished;
    else
        m_state = name ? State::Found : State::NotInPatients;
}

QString CurrentPatient::refusal() const
{
    switch (m_state) {
    case State::NonePublished:
        return QStringLiteral("ไม่มีผู้ป่วยปัจจุบัน: HOSxP ยังไม่ได้ส่ง HN ของผู้ป่วยที่เลือกไว้มา "
                              "จึงเพิ่มรายการไม่ได้ กรุณาเลือกผู้ป่วยใน HOSxP แล้วเปิดโปรแกรมนี้ใหม่\n"
                              "sys_var \"hn_online_for_pelvo\" holds no HN");
    case State::NotInPatients:
        return QStringLiteral("HN %1 ไม่ใช่ผู้ป่วยในฐานข้อมูล HOSxP (ไม่พบในทะเบียนผู้ป่วย) "
                              "จึงเพิ่มรายการไม่ได้ กรุณาเลือกผู้ป่วยใน HOSxP ใหม่ "
                              "แล้วเปิดโปรแกรมนี้ใหม่\n"
                              "No row of patient has hn \"%1\" (sys_var \"hn_online_for_pelvo\")")
            .arg(m_hn);
    case State::NotRead:
    case State::Found:
        break;
    }
    return QString();
}

QString CurrentPatient::line() const
{
    if (found())
        return QStringLiteral("HN ") + m_hn + QStringLiteral("   ") + m_name;
    // The text before the first newline, which is the Thai sentence without the detail.
    return refusal().section(QLatin1Char('\n'), 0, 0);
}

bool CurrentPatient::present(Messages& messages) const
{
    const QString why = refusal();
    // NotRead also gives an empty refusal, so present() returns true before read() has run.
    if (why.isEmpty())
        return true;
    messages.info(why);
    return false;
}

void CurrentPatient::show(QLabel& patientLine) const
{
    patientLine.setStyleSheet(found() ? QStringLiteral("color: #0b3d91;")
                                      : QStringLiteral("color: #c00000;"));
    patientLine.setText(line());
    patientLine.setAccessibleName(patientLine.text());
}

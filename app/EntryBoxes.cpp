/*
 * Holds references to the four boxes the main window owns and works on them in place: fill()
 * reloads the lists, entry() reads the choice, and filled() checks the required boxes in a fixed
 * order.
 */
#include "app/EntryBoxes.h"

#include "app/DateBox.h"
#include "app/LookupBox.h"
#include "base/Messages.h"

#include <algorithm>
#include <initializer_list>

EntryBoxes::EntryBoxes(LookupBox& staff, LookupBox& place, LookupBox& service, DateBox& date)
    : m_staff(staff), m_place(place), m_service(service), m_date(date)
{
}

void EntryBoxes::keepWidths()
{
    for (QWidget* box : std::initializer_list<QWidget*>{&m_staff, &m_place, &m_service, &m_date}) {
        // The maximum set for the box is the width it aims for; a 400-wide box may shrink to 100,
        // or only to its minimum size hint if that is wider.
        const int width = box->maximumWidth();
        box->setMinimumWidth(std::max(width / 4, box->minimumSizeHint().width()));
        box->setSizePolicy(QSizePolicy::Expanding, box->sizePolicy().verticalPolicy());
    }
}

void EntryBoxes::fill(const ClientDataSet& staff, const ClientDataSet& places,
                      const ClientDataSet& services)
{
    // Keys are read before setList replaces the lists and handed back afterwards, so each box is
    // given its earlier choice again after the reload.
    const QVariant staffKey = m_staff.keyValue();
    const QVariant placeKey = m_place.keyValue();
    const QVariant serviceKey = m_service.keyValue();
    m_staff.setList(staff, QStringLiteral("code"), QStringLiteral("name"));
    m_place.setList(places, QStringLiteral("pp_special_service_place_type_id"),
                    QStringLiteral("pp_special_service_place_type_name"));
    m_service.setList(services, QStringLiteral("pp_special_type_id"),
                      QStringLiteral("pp_special_type_name"), QStringLiteral("pp_special_code"));
    m_staff.setKeyValue(staffKey);
    m_place.setKeyValue(placeKey);
    m_service.setKeyValue(serviceKey);
}

ServiceEntry EntryBoxes::entry() const
{
    return ServiceEntry{m_staff.keyValue(), m_place.keyValue(), m_date.value()};
}

bool EntryBoxes::filled(bool needService, Messages& messages)
{
    // Settled first, so a half-typed text is resolved to a row or to no key before it is tested.
    for (LookupBox* box : {&m_staff, &m_place, &m_service})
        box->settle();
    const auto empty = [](const LookupBox& box) {
        return box.currentText().isEmpty() || !box.keyValue().isValid();
    };
    // The first empty box, in the order staff, place, service, date, gives the only message.
    if (empty(m_staff)) {
        messages.info(QStringLiteral("invalid เจ้าหน้าที่ !"));
        return false;
    }
    if (empty(m_place)) {
        messages.info(QStringLiteral("invalid  สถานที่  !"));
        return false;
    }
    if (needService && empty(m_service)) {
        messages.info(QStringLiteral("invalid  การให้บริการ  !"));
        return false;
    }
    if (m_date.isEmpty()) {
        messages.info(QStringLiteral("invalid  วันที่ให้บริการ  !"));
        return false;
    }
    return true;
}

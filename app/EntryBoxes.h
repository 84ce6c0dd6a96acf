#pragma once
// The main window's boxes that say who gave a service, where and when, and which: staff, place,
// service and date. Fills their lists, tells what is chosen and refuses what is missing.
#include "his/ServiceList.h"

class ClientDataSet;
class DateBox;
class LookupBox;
struct Messages;

class EntryBoxes
{
public:
    EntryBoxes(LookupBox& staff, LookupBox& place, LookupBox& service, DateBox& date);

    // Each box at its own width (its maximum) while the window has room; on a small screen down
    // to a quarter of it (or the least the box can show), so the buttons beside the boxes stay
    // inside the window.
    void keepWidths();
    // Fills the three lists, each box keeping the row it had chosen.
    void fill(const ClientDataSet& staff, const ClientDataSet& places,
              const ClientDataSet& services);
    // The staff, place and date chosen now.
    ServiceEntry entry() const;
    // The required-box test: false (after its message) when a needed box is empty. A text still
    // being typed counts as what it comes to; a text that names no single row leaves its box
    // without a value, as an empty one.
    bool filled(bool needService, Messages& messages);

private:
    LookupBox& m_staff;
    LookupBox& m_place;
    LookupBox& m_service;
    DateBox& m_date;
};

/*
 * A ChecklistForm whose constructor passes the Smoking checklist definition, along with the
 * caller's dm, messages, services, visit, entry and parent, to the base class and adds nothing
 * more.
 */
#pragma once
// The checklist form for smoking behaviour, five tabs.
#include "checklists/ChecklistForm.h"

class TSpecial_pp_edit_3_f : public ChecklistForm
{
    Q_OBJECT
public:
    TSpecial_pp_edit_3_f(TDSDM& dm, Messages& messages, ServiceList& services, const Visit& visit,
                         const ServiceEntry& entry, QWidget* parent = nullptr)
        : ChecklistForm(checklistDefinition(ChecklistKind::Smoking), dm, messages, services, visit,
                        entry, parent)
    {
    }
};

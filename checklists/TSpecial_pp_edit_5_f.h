/*
 * A ChecklistForm whose constructor passes the Alcohol checklist definition, along with the
 * caller's dm, messages, services, visit, entry and parent, to the base class and adds nothing
 * more.
 */
#pragma once
// The checklist form for alcohol problems, one tab.
#include "checklists/ChecklistForm.h"

class TSpecial_pp_edit_5_f : public ChecklistForm
{
    Q_OBJECT
public:
    TSpecial_pp_edit_5_f(TDSDM& dm, Messages& messages, ServiceList& services, const Visit& visit,
                         const ServiceEntry& entry, QWidget* parent = nullptr)
        : ChecklistForm(checklistDefinition(ChecklistKind::Alcohol), dm, messages, services, visit,
                        entry, parent)
    {
    }
};

/*
 * A ChecklistForm whose constructor passes the ChildDevelopment checklist definition, along with
 * the caller's dm, messages, services, visit, entry and parent, to the base class and adds nothing
 * more.
 */
#pragma once
// The checklist form for child development, five tabs.
#include "checklists/ChecklistForm.h"

class TSpecial_pp_edit_4_f : public ChecklistForm
{
    Q_OBJECT
public:
    TSpecial_pp_edit_4_f(TDSDM& dm, Messages& messages, ServiceList& services, const Visit& visit,
                         const ServiceEntry& entry, QWidget* parent = nullptr)
        : ChecklistForm(checklistDefinition(ChecklistKind::ChildDevelopment), dm, messages,
                        services, visit, entry, parent)
    {
    }
};

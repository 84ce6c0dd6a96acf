#pragma once
// Opening one of the checklist forms from the main window.
#include "app/HeldInput.h"
#include "app/ScreenFit.h"
#include "db/TDSDM.h"
#include "his/ServiceList.h"

#include <QPointer>

struct Messages;

// Opens a checklist form modally over the parent for the list's patient and visit, with the
// staff, place and date of entry, then destroys it. Held by a guarded pointer: closing the
// parent meanwhile takes the form with it.
template <typename Form>
void openChecklistForm(TDSDM& dm, Messages& messages, ServiceList& services,
                       const ServiceEntry& entry, QWidget* parent)
{
    dm.ensureConnected();
    QPointer<Form> form = new Form(dm, messages, services, services.visit(), entry, parent);
    fitToScreen(*form, Centring::OverParent);
    // What was given before it opened was meant for the window under it.
    HeldInput::dropAsItOpens();
    form->exec();
    delete form.data();
}

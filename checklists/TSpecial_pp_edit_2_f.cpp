/*
 * Wires the elderly form's CheckAll and UnCheck boxes, found by name in the tick-all strip the
 * base constructor built, to rewrite every row of tab 11 at once.
 */
#include "checklists/TSpecial_pp_edit_2_f.h"

#include "base/Guard.h"

#include <QCheckBox>

TSpecial_pp_edit_2_f::TSpecial_pp_edit_2_f(TDSDM& dm, Messages& messages, ServiceList& services,
                                           const Visit& visit, const ServiceEntry& entry,
                                           QWidget* parent)
    : ChecklistForm(checklistDefinition(ChecklistKind::Elderly), dm, messages, services, visit,
                    entry, parent),
      CheckAll(findChild<QCheckBox*>(QStringLiteral("CheckAll"))),
      UnCheck(findChild<QCheckBox*>(QStringLiteral("UnCheck")))
{
    connect(CheckAll, &QCheckBox::toggled, this,
            [this] { guarded(this->messages(), [this] { CheckAllPropertiesChange(); }); });
    connect(UnCheck, &QCheckBox::toggled, this,
            [this] { guarded(this->messages(), [this] { UnCheckPropertiesChange(); }); });
}

void TSpecial_pp_edit_2_f::CheckAllPropertiesChange()
{
    if (!CheckAll->isChecked())
        return;
    // Clearing the other box fires its handler, which returns at once because that box is now
    // unticked.
    UnCheck->setChecked(false);
    checklist().setAllCodes(definition().tickAllTab, Checklist::Ticked);
}

void TSpecial_pp_edit_2_f::UnCheckPropertiesChange()
{
    if (!UnCheck->isChecked())
        return;
    CheckAll->setChecked(false);
    // "0" is neither "1" nor empty, so tickState shows these rows dimmed.
    checklist().setAllCodes(definition().tickAllTab, QStringLiteral("0"));
}

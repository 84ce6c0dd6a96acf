#pragma once
// The one window behind all five checklist forms, built from a catalogue entry: a group box
// with the tabs down the left edge, one tick list per tab, and the save button "บันทึก" that adds
// the ticked codes to the main window's service list.
#include "checklists/Checklist.h"
#include "checklists/ChecklistCatalogue.h"
#include "his/ServiceList.h"

#include <QDialog>

#include <memory>

class ChecklistList;
class TDSDM;
struct Messages;
namespace Ui {
class ChecklistForm;
}

class ChecklistForm : public QDialog
{
    Q_OBJECT
public:
    // services, the visit, and the staff, place and date in entry, are the opener's; the form
    // adds to services and reads nothing else of the opener.
    ChecklistForm(const ChecklistDefinition& definition, TDSDM& dm, Messages& messages,
                  ServiceList& services, const Visit& visit, const ServiceEntry& entry,
                  QWidget* parent = nullptr);
    ~ChecklistForm() override;

    QString fhn; // the patient, from the visit the opener gave
    QString fvn; // the visit

    // Selects the first tab and loads every tab; runs each time the form is shown.
    void FormShow();
    // The save: adds the ticked codes, then closes. A press while a save runs is ignored.
    void cxButton2Click();

    const ChecklistDefinition& definition() const { return m_definition; }
    Checklist& checklist() { return m_checklist; }
    ChecklistList* list(int tab) const { return m_lists.value(tab); }
    bool isSaving() const { return m_saving; }

    // The close box and Esc drop the ticks, after asking when some are ticked; while a save runs
    // they wait for it.
    void reject() override;
    // The question asked before ticks not yet saved are dropped.
    static QString dropTicksQuestion(int ticked);

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    Messages& messages() { return m_messages; }

private:
    // Adds the tab's page to the tab control: the tab's list, under the tick-all strip on the tab
    // that has one.
    void addPage(int tab);
    void placeWindow();
    // True when nothing ticked would be lost, or the user agrees to lose it.
    bool mayDropTicks();

    const ChecklistDefinition& m_definition;
    TDSDM& m_dm;
    Messages& m_messages;
    ServiceList& m_services;
    ServiceEntry m_entry;
    Checklist m_checklist;
    bool m_saving = false;

    std::unique_ptr<Ui::ChecklistForm> m_ui;
    QList<ChecklistList*> m_lists;
};

/*
 * Builds the checklist dialog from a definition, loads its tables when it is shown, and saves them
 * when the save button is pressed. The constructor copies the patient and visit numbers and the
 * service entry, makes one page and one ChecklistList per tab around the Checklist's tables, and
 * sizes the window according to the definition's frame. Every show the program asks for reloads
 * all tabs. The save sets m_saving, runs Checklist::save and then accepts. Esc and the close box
 * ask before ticked rows are dropped, and reject does nothing while m_saving is set.
 */
#include "checklists/ChecklistForm.h"

#include "base/BusyScope.h"
#include "base/Guard.h"
#include "checklists/ChecklistList.h"
#include "checklists/VerticalTabWidget.h"
#include "db/TDSDM.h"

#include "ui_ChecklistForm.h"
#include "ui_TickAllStrip.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QScopeGuard>
#include <QShowEvent>
#include <QVBoxLayout>

// fhn, fvn and m_entry are copies, so the opener's visit and entry need not outlive the form; dm,
// messages and services are held by reference and must outlive it.
ChecklistForm::ChecklistForm(const ChecklistDefinition& definition, TDSDM& dm, Messages& messages,
                             ServiceList& services, const Visit& visit, const ServiceEntry& entry,
                             QWidget* parent)
    : QDialog(parent), fhn(visit.hn), fvn(visit.vn), m_definition(definition), m_dm(dm),
      m_messages(messages), m_services(services), m_entry(entry), m_checklist(definition),
      m_ui(std::make_unique<Ui::ChecklistForm>())
{
    setObjectName(definition.className);
    // Set before the form is made, so every control of it takes the size.
    QFont f = font();
    f.setPixelSize(13);
    setFont(f);
    m_ui->setupUi(this);

    setWindowTitle(definition.windowCaption);
    setAccessibleName(definition.windowCaption);
    m_ui->cxGroupBox1->setTitle(definition.groupCaption);
    m_ui->cxGroupBox1->setAccessibleName(definition.groupCaption);
    m_ui->cxPageControl1->setTabHeight(definition.tabHeight);
    // Captions keep to one line where the strip may take up to nearly half the window.
    m_ui->cxPageControl1->setMaxStripWidth(definition.innerSize.width() * 9 / 20);
    // Pages are added in tab order, so the page index, m_lists[tab] and m_checklist.table(tab) all
    // refer to the same tab.
    for (int tab = 0; tab < definition.tabs.size(); ++tab)
        addPage(tab);
    // The formula button stands on the form with the tick-all strip alone.
    if (definition.tickAllTab < 0) {
        // The pointer is set to null after the delete so that m_ui no longer points at the freed
        // button.
        delete m_ui->cxButton1;
        m_ui->cxButton1 = nullptr;
    }

    connect(m_ui->cxButton2, &QPushButton::clicked, this,
            [this] { guarded(m_messages, [this] { cxButton2Click(); }); });
    placeWindow();
}

ChecklistForm::~ChecklistForm() = default;

void ChecklistForm::addPage(int tab)
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("cxTabSheet%1").arg(tab + 1));
    page->setAccessibleName(m_definition.tabs[tab].caption);
    auto* pageColumn = new QVBoxLayout(page);
    pageColumn->setContentsMargins(0, 0, 0, 0);
    pageColumn->setSpacing(0);
    if (tab == m_definition.tickAllTab) {
        auto* strip = new QWidget(page);
        Ui::TickAllStrip().setupUi(strip);
        pageColumn->addWidget(strip);
    }
    auto* list = new ChecklistList(m_checklist.table(tab), tab + 1, m_definition.rowHeight, page);
    pageColumn->addWidget(list, 1);
    m_lists << list;
    m_ui->cxPageControl1->addPage(page, m_definition.tabs[tab].caption);
}

void ChecklistForm::placeWindow()
{
    // A dialog with a parent opens centred over it.
    switch (m_definition.frame) {
    case ChecklistFrame::Maximised:
        setWindowFlag(Qt::WindowMaximizeButtonHint);
        resize(m_definition.innerSize);
        setWindowState(Qt::WindowMaximized);
        break;
    case ChecklistFrame::Resizable:
        setWindowFlag(Qt::WindowMaximizeButtonHint);
        resize(m_definition.innerSize);
        break;
    case ChecklistFrame::FixedDialog:
        setFixedSize(m_definition.innerSize);
        break;
    }
}

void ChecklistForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Only a show the program asks for reloads; a spontaneous show sent by the window system
    // leaves the tables and ticks as they are.
    if (!event->spontaneous())
        guarded(m_messages, [this] { FormShow(); });
}

void ChecklistForm::FormShow()
{
    m_ui->cxPageControl1->setCurrentIndex(0);
    // The busy scope covers the load alone, after the first tab has already been selected.
    const BusyScope busy;
    m_checklist.load(m_dm);
}

void ChecklistForm::cxButton2Click()
{
    // A second press during a save returns here. The scope guard clears m_saving even when save
    // throws; accept is then never reached, so the form stays open.
    if (m_saving)
        return;
    m_saving = true;
    const auto saved = qScopeGuard([this] { m_saving = false; });
    {
        const BusyScope busy;
        m_dm.ensureConnected();
        m_checklist.save(m_dm, m_services, Visit{fhn, fvn}, m_entry, m_messages);
    }
    // Runs after the busy scope has ended, so the dialog closes with the busy state already over.
    accept();
}

void ChecklistForm::reject()
{
    // While a save runs, Esc and the close box reach this point and are dropped.
    if (!m_saving)
        QDialog::reject();
}

QString ChecklistForm::dropTicksQuestion(int ticked)
{
    return QStringLiteral("ยังไม่ได้บันทึก %1 รายการ ปิดโดยไม่บันทึกหรือไม่ ?").arg(ticked);
}

bool ChecklistForm::mayDropTicks()
{
    if (m_saving)
        return true; // reject() waits for the save, which empties what it adds
    const int ticked = m_checklist.tickedCount();
    // Nothing ticked means no question is asked; otherwise the user is asked, with No as the
    // default answer.
    return ticked == 0 || m_messages.askYesNo(dropTicksQuestion(ticked), Messages::Answer::No);
}

void ChecklistForm::keyPressEvent(QKeyEvent* event)
{
    // Esc closes a dialog at once; ticked codes are the nurse's work.
    if (event->matches(QKeySequence::Cancel)) {
        bool drop = false;
        guarded(m_messages, [&] { drop = mayDropTicks(); });
        if (!drop)
            return;
    }
    QDialog::keyPressEvent(event);
}

void ChecklistForm::closeEvent(QCloseEvent* event)
{
    // The close box (a close the user made); the program's own closing goes through.
    if (event->spontaneous()) {
        bool drop = false;
        guarded(m_messages, [&] { drop = mayDropTicks(); });
        if (!drop) {
            event->ignore();
            return;
        }
    }
    QDialog::closeEvent(event);
}

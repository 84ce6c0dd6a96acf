#include "app/TStart_f.h"

#include "app/BannerPage.h"
#include "app/ChecklistOpening.h"
#include "app/ConnectionLock.h"
#include "app/DateBox.h"
#include "app/EntryBoxes.h"
#include "app/HandlerGate.h"
#include "app/LookupBox.h"
#include "app/PressFilter.h"
#include "app/ScreenFit.h"
#include "app/SelfUpdate.h"
#include "app/ServiceGrid.h"
#include "app/StartStep.h"
#include "app/UpdateSignature.h"
#include "base/BusyScope.h"
#include "base/DailyLog.h"
#include "base/Error.h"
#include "base/Messages.h"
#include "base/Platform.h"
#include "checklists/TSpecial_pp_edit_2_f.h"
#include "checklists/TSpecial_pp_edit_3_f.h"
#include "checklists/TSpecial_pp_edit_4_f.h"
#include "checklists/TSpecial_pp_edit_5_f.h"
#include "checklists/TSpecial_pp_edit_f.h"
#include "db/QueryLayer.h"
#include "his/HostUtils.h"
#include "his/VersionCheck.h"
#include "his/VisitContext.h"
#include "settings/SettingsFile.h"
#include "settings/TConnecting_F.h"
#include "ui_TStart_f.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDateTimeEdit>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>

// The images live in the library's resources, which a static library must register itself.
static void initResources()
{
    Q_INIT_RESOURCE(resources);
}

namespace {

// How long the status bar says that presses given during a wait did nothing.
constexpr int DropNoticeMs = 6000;

// What busy looks like in this program: the wait pointer over every window.
void showWaitPointer(bool busy)
{
    if (busy)
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QGuiApplication::restoreOverrideCursor();
}

void setPixelSize(QWidget* widget, int pixels)
{
    QFont f = widget->font();
    f.setPixelSize(pixels);
    widget->setFont(f);
}

} // namespace

bool TStart_f::isBusy() const
{
    return m_gate && m_gate->isBusy();
}

void TStart_f::closeEvent(QCloseEvent* event)
{
    // The close box waits like every other press; the program's own closing goes through.
    if (isBusy() && !m_ownClose) {
        event->ignore();
        return;
    }
    // Rows still waiting for Save all are the nurse's work: closing asks first, unless the
    // updater has been started (it replaces this program, which must end).
    if (!m_updaterStarted) {
        bool drop = false;
        m_gate->handle([&] {
            const int unsaved = m_serviceList.unsavedCount();
            drop = unsaved == 0 ||
                   m_messages.askYesNo(dropRowsQuestion(unsaved), Messages::Answer::No);
        });
        if (!drop) {
            event->ignore();
            return;
        }
    }
    QMainWindow::closeEvent(event);
}

QString TStart_f::dropRowsQuestion(int rows)
{
    return QStringLiteral("ยังไม่ได้บันทึก %1 รายการ ปิดโดยไม่บันทึกหรือไม่ ?").arg(rows);
}

bool TStart_f::isIdle() const
{
    return m_shown && !isBusy() && !recheck.isActive() && !Timer1.isActive() &&
           !Timer_start.isActive();
}

TStart_f::TStart_f(Messages& messages, Platform& platform, QWidget* parent)
    : QMainWindow(parent), m_ui(std::make_unique<Ui::TStart_f>()), m_messages(messages),
      m_platform(platform), m_updateKey(UpdateSignature::builtInKey())
{
    initResources();
    BusyScope::setIndicator(&showWaitPointer);
    // Set before the form is made, so every control of it takes the size.
    setPixelSize(this, 13);
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);

    m_ui->setupUi(this);
    m_liveWait = std::make_unique<LiveWait>([bar = m_ui->StatusBar1](const QString& line) {
        line.isEmpty() ? bar->clearMessage() : bar->showMessage(line);
    });
    // Where the wait was shown, for a few seconds.
    HeldInput::setDropNotice(
        [bar = m_ui->StatusBar1] { bar->showMessage(HeldInput::droppedText(), DropNoticeMs); });
    setUpForm();
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    const auto chainStep = [this](void (TStart_f::*step)()) {
        return [this, step] {
            m_gate->act([this, step] {
                startStep(m_startStopped, {&recheck, &Timer1, &Timer_start},
                          [this, step] { (this->*step)(); });
            });
        };
    };
    setUpTimer(recheck, "recheck", 300, chainStep(&TStart_f::recheckTimer));
    setUpTimer(Timer1, "Timer1", 100, chainStep(&TStart_f::Timer1Timer));
    setUpTimer(Timer_start, "Timer_start", 100, chainStep(&TStart_f::Timer_startTimer));
    setUpTimer(CloseTimer, "CloseTimer", 100,
               [this] { m_gate->act([this] { CloseTimerTimer(); }); });
    m_gate = new HandlerGate(*this, m_messages);
    QCoreApplication::instance()->installEventFilter(new PressFilter(this));

    FormCreate();
}

TStart_f::~TStart_f()
{
    // The work sent early ends first: it may still wait for the server, and what it uses (the
    // windows' wait among them) goes with the window.
    if (m_dm)
        m_dm->endEarlyWork();
    BusyScope::setIndicator(nullptr);
    HeldInput::setDropNotice(nullptr);
}

void TStart_f::FormCreate()
{
    m_dm = std::make_unique<TDSDM>(m_messages, m_platform);
}

void TStart_f::setUpForm()
{
    // Pixel sizes, which the form cannot hold: the text keeps its size whatever the scaling.
    setPixelSize(m_ui->hospital_name, 16);
    setPixelSize(m_ui->dxNavBar1, 16);
    setPixelSize(m_ui->patientLine, 22);

    m_boxes = std::make_unique<EntryBoxes>(*m_ui->cxLookupComboBox1, *m_ui->cxLookupComboBox2,
                                           *m_ui->cxLookupComboBox3, *m_ui->cxDateEdit1);
    m_boxes->keepWidths();

    // The date follows the service box on Tab, before the buttons of the service line.
    QWidget::setTabOrder(m_ui->cxLookupComboBox3, m_ui->cxDateEdit1->editor());

    for (int i = 0; i < 8; ++i) {
        m_ui->StatusBar1->addWidget(panel(i), i == 7 ? 1 : 0);
        if (i == 1) // the connection's lock beside its server
            m_ui->StatusBar1->addWidget(m_ui->tlsLock);
    }

    m_ui->serviceGrid->attach(
        m_serviceList.pp_special_cds,
        {pp_special_type_cds, pp_special_service_place_type_cds, doctor_cds}, m_messages,
        {[this](std::function<void()> h) { m_gate->handle(h); },
         [this](std::function<void()> h) { m_gate->press(h); }, [this] { cxButton5Click(); }});

    const std::pair<QAbstractButton*, void (TStart_f::*)()> presses[] = {
        {m_ui->Image1, &TStart_f::Image1Click},
        {m_ui->Image2, &TStart_f::Image2Click},
        {m_ui->dxNavBar1Item8, &TStart_f::dxNavBar1Item8Click},
        {m_ui->cxButton5, &TStart_f::cxButton5Click},
        {m_ui->cxButton4, &TStart_f::cxButton4Click},
        {m_ui->cxButton7, &TStart_f::cxButton7Click},
        {m_ui->cxButton11, &TStart_f::cxButton11Click},
        {m_ui->cxButton17, &TStart_f::cxButton17Click},
        {m_ui->cxButton12, &TStart_f::cxButton12Click},
        {m_ui->cxButton16, &TStart_f::cxButton16Click},
        {m_ui->cxButton3, &TStart_f::cxButton3Click}};
    for (const auto& [button, step] : presses)
        connect(button, &QAbstractButton::clicked, this,
                [this, handler = step] { m_gate->press([this, handler] { (this->*handler)(); }); });
}

QLabel* TStart_f::panel(int panel) const
{
    return findChild<QLabel*>(QStringLiteral("StatusBar1Panel%1").arg(panel));
}

QString TStart_f::panelText(int panel) const
{
    const QLabel* label = this->panel(panel);
    return label ? label->text() : QString();
}

void TStart_f::showConnectionPanels()
{
    panel(1)->setText(m_connection.host + QLatin1Char('/') + m_connection.db);
    panel(5)->setText(m_dm->session.ComputerName + QStringLiteral(" | ") +
                      m_dm->session.HostAddress);
    showConnectionLock(*m_ui->tlsLock, m_dm->DSDBConnection.isOpen(), m_dm->DSDBConnection.tls());
}

void TStart_f::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (!m_shown) {
        m_shown = true;
        fitToScreen(*this, Centring::OnScreen);
        m_gate->handle([this] { FormShow(); });
    }
}

void TStart_f::FormShow()
{
    m_dm->SettingsFilePath =
        settingsFilePath(QFileInfo(m_platform.executablePath()).absolutePath());
    const HostLookup host = m_platform.lookUpHost();
    m_dm->session.ComputerName = host.name;
    m_dm->session.HostAddress = host.address;
    recheck.start();
    // Connecting needs nothing from the nurse: the connections open, and the first reads go out,
    // while the window waits for the first step. A settings file that cannot be read is the
    // first step's to report.
    try {
        if (const std::optional<ConnectionValues> values =
                readConnectionSettings(m_dm->SettingsFilePath))
            m_dm->connectEarly(*values, userReads(*m_dm));
    } catch (const Error&) {
    }
    setWindowTitle(
        QStringLiteral(
            " บันทึกข้อมูลส่งเสริมป้องกันโรคผู้ที่มารับบริการ และการให้บริการในชุมชน  For HOSxP : Version : ") +
        QString::number(SessionValues::BuildNumber));
}

void TStart_f::recheckTimer()
{
    panel(3)->setText(QStringLiteral("check PLV"));
    recheck.stop();
    const std::optional<ConnectionValues> values = readConnectionSettings(m_dm->SettingsFilePath);
    const QString absence = QFileInfo::exists(m_dm->SettingsFilePath)
                                ? QStringLiteral(" holds no settings")
                                : QStringLiteral(" is missing");
    logNote(QStringLiteral("settings"),
            QDir::toNativeSeparators(m_dm->SettingsFilePath) + (values ? QString() : absence));
    if (!values) {
        openConnectionDialog();
        m_messages.info(QStringLiteral("กรุณาปิดโปรแกรมแล้วเปิดใช้งานใหม่ !!"));
        closeProgram();
        return;
    }
    keepAndConnect(*values);
    if (!m_dm->DSDBConnection.isOpen() && !m_dm->DSDBConnection.isDown())
        openConnectionDialog();
    LoadSessionUser();
    Timer1.start();
    sendEarlyFor(Timer1, tickReads());
}

void TStart_f::openConnectionDialog()
{
    TConnecting_F dialog(
        m_dm->SettingsFilePath, m_messages,
        [this](const ConnectionValues& v) { keepAndConnect(v); }, this);
    fitToScreen(dialog, Centring::OnScreen);
    HeldInput::dropAsItOpens();
    dialog.exec();
}

void TStart_f::keepAndConnect(const ConnectionValues& values)
{
    m_connection = values;
    m_dm->CheckConnection(values);
}

void TStart_f::closeProgram()
{
    for (QTimer* t : {&recheck, &Timer1, &Timer_start, &CloseTimer})
        t->stop();
    closeWindow();
}

void TStart_f::LoadSessionUser()
{
    const auto ahead = sendUserReadsAhead(*m_dm);
    panel(3)->setText(findLoggedInUser(*m_dm));
    showConnectionPanels();
    pp_special_service_place_type_cds.load(readPlaces(*m_dm));
    doctor_cds.load(readActiveStaff(*m_dm));
    fillLookups();
}

void TStart_f::fillLookups()
{
    m_boxes->fill(doctor_cds, pp_special_service_place_type_cds, pp_special_type_cds);
}

void TStart_f::Timer1Timer()
{
    Timer1.stop();
    showConnectionPanels();
    Timer_start.start();
    const auto ahead = sendTickReadsAhead(*m_dm);
    m_ui->cxDateEdit1->setValue(QDateTime::currentDateTime());
    m_ui->hospital_name->setText(readHospitalHeader(*m_dm));
    const bool newer = checkPublishedBuild(*m_dm);
    logNote(QStringLiteral("update"), QStringLiteral("published build %1, this build %2")
                                          .arg(m_dm->session.PublishedBuild)
                                          .arg(SessionValues::BuildNumber));
    if (newer) {
        update_now();
        if (m_updaterStarted)
            return; // the window is closing: no patient to load
        // The patient is the one published when the nurse answered, not before she was asked.
        ahead->discard();
    } else {
        removeLeftUpdater(m_platform);
    }
    visitContextStep();
    sendEarlyFor(Timer_start, snapshotReads(*m_dm));
}

void TStart_f::sendEarlyFor(const QTimer& step, const QStringList& reads)
{
    // Only for a step still to come: one that fell due while this step waited has run already.
    if (step.isActive())
        ReadAhead::sendEarly(*m_dm, reads);
}

void TStart_f::visitContextStep()
{
    SessionValues& s = m_dm->session;
    s.CurrentVn = QStringLiteral("000000000000");
    fhn = readCurrentHn(*m_dm);
    const std::optional<QString> name = findPatientName(*m_dm, fhn);
    panel(7)->setText(fhn + QStringLiteral(" : ") + name.value_or(QString()));
    showPatient(name);
    if (s.LoginName.isEmpty()) {
        m_messages.info(QStringLiteral("ไม่พบ user ที่ใช้งาน HOSxP !"));
        return;
    }
    pp_special_type_cds.load(readServiceTypes(*m_dm));
    fillLookups();
    m_serviceList.load(*m_dm, Visit{fhn, s.CurrentVn});
    ClientDataSet& list = m_serviceList.pp_special_cds;
    if (list.rowCount() > 0) {
        // The first row is left in edit state for its hn. It was loaded by hn = fhn, so the
        // server already holds it as equal to fhn (trailing blanks, letter case under the
        // column's collation): rewriting it would store fhn's spelling over the HIS's own.
        list.setRecNo(0);
        list.edit();
    }
    presetStaff();
    m_ui->cxLookupComboBox2->setCurrentIndex(m_ui->cxLookupComboBox2->count() > 0 ? 0 : -1);
}

void TStart_f::showPatient(const std::optional<QString>& name)
{
    m_patient.read(fhn, name);
    m_patient.show(*m_ui->patientLine);
}

void TStart_f::presetStaff()
{
    m_ui->cxLookupComboBox1->setKeyValue(m_dm->session.DoctorCode);
}

void TStart_f::Timer_startTimer()
{
    Timer_start.stop();
    readHostSettings(*m_dm);
    presetStaff();
}

void TStart_f::Image1Click()
{
    CloseTimer.start();
}

void TStart_f::CloseTimerTimer()
{
    CloseTimer.stop();
    if (m_ui->dxNavBar1->isHidden()) {
        m_ui->dxNavBar1->setFixedWidth(162);
        m_ui->dxNavBar1->show();
        return;
    }
    lc += 30;
    const int width = m_ui->dxNavBar1->width() - lc;
    if (width >= 10) {
        m_ui->dxNavBar1->setFixedWidth(width);
        CloseTimer.start();
    } else {
        m_ui->dxNavBar1->hide();
    }
}

void TStart_f::Image2Click()
{
    openBannerPage(m_platform);
}

void TStart_f::dxNavBar1Item8Click()
{
    openConnectionDialog();
}

ServiceEntry TStart_f::serviceEntry() const
{
    return m_boxes->entry();
}

void TStart_f::cxButton5Click()
{
    if (!m_patient.present(m_messages) || !m_boxes->filled(true, m_messages))
        return;
    m_dm->ensureConnected();
    m_serviceList.addService(*m_dm, m_ui->cxLookupComboBox3->keyValue(), serviceEntry());
}

template <typename Form> void TStart_f::openChecklist()
{
    if (m_patient.present(m_messages) && m_boxes->filled(false, m_messages))
        openChecklistForm<Form>(*m_dm, m_messages, m_serviceList, serviceEntry(), this);
}

void TStart_f::cxButton4Click()
{
    openChecklist<TSpecial_pp_edit_f>();
}

void TStart_f::cxButton7Click()
{
    openChecklist<TSpecial_pp_edit_2_f>();
}

void TStart_f::cxButton11Click()
{
    openChecklist<TSpecial_pp_edit_3_f>();
}

void TStart_f::cxButton17Click()
{
    openChecklist<TSpecial_pp_edit_5_f>();
}

void TStart_f::cxButton12Click()
{
    openChecklist<TSpecial_pp_edit_4_f>();
}

void TStart_f::cxButton16Click()
{
    const SaveResult saved = [this] {
        const BusyScope busy;
        return m_serviceList.saveAll(*m_dm);
    }();
    if (saved.cause == SaveResult::Cause::RowsGone) {
        // Edited rows that another workstation deleted: no save can write them.
        if (!m_messages.askYesNo(saved.report(), Messages::Answer::No))
            return;
        m_serviceList.takeOut(saved.goneRows);
    } else if (saved.failed > 0 || !saved.alteredRows.isEmpty()) {
        // Also rows written otherwise than given: the window stays open for the nurse to act,
        // and the list shows what the table holds.
        showTableRows(saved);
        m_messages.error(saved.report());
        return;
    }
    if (m_ui->Auto_close->isChecked())
        closeWindow();
    else
        showTableRows(saved);
}

void TStart_f::showTableRows(const SaveResult& saved)
{
    // A lost connection cannot be read through: the list stays as it was, and she was told.
    if (saved.cause == SaveResult::Cause::ConnectionLost || m_dm->DSDBConnection.isDown())
        return;
    const BusyScope busy;
    m_serviceList.reload(*m_dm);
}

void TStart_f::cxButton3Click()
{
    closeWindow();
}

void TStart_f::closeWindow()
{
    m_ownClose = true;
    close();
    m_ownClose = false;
}

void TStart_f::update_now()
{
    const UpdaterProgress progress{[this](WorkMode m, qint64 n) { IdHTTP1WorkBegin(m, n); },
                                   [this](WorkMode m, qint64 n) { IdHTTP1Work(m, n); }};
    if (!downloadAndStartUpdater(*m_dm, m_platform, m_messages, progress, m_updateKey))
        return;
    m_updaterStarted = true;
    cxButton3Click();
}

void TStart_f::IdHTTP1WorkBegin(WorkMode mode, qint64 count)
{
    progressOn(*m_ui->ProgressBar1).begin(mode, count);
}

void TStart_f::IdHTTP1Work(WorkMode mode, qint64 count)
{
    progressOn(*m_ui->ProgressBar1).work(mode, count);
}

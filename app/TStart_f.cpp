#include "app/TStart_f.h"

#include "app/DateBox.h"
#include "app/LookupBox.h"
#include "app/PressFilter.h"
#include "app/ScreenFit.h"
#include "app/SelfUpdate.h"
#include "app/ServiceGrid.h"
#include "base/BusyScope.h"
#include "base/DailyLog.h"
#include "base/Guard.h"
#include "base/Messages.h"
#include "base/Platform.h"
#include "checklists/TSpecial_pp_edit_2_f.h"
#include "checklists/TSpecial_pp_edit_3_f.h"
#include "checklists/TSpecial_pp_edit_4_f.h"
#include "checklists/TSpecial_pp_edit_5_f.h"
#include "checklists/TSpecial_pp_edit_f.h"
#include "db/DataSetModel.h"
#include "db/QueryLayer.h"
#include "db/SqlValue.h"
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
#include <QKeyEvent>
#include <QPointer>
#include <QScreen>
#include <algorithm>

// The images live in the library's resources, which a static library must register itself.
static void initResources()
{
    Q_INIT_RESOURCE(resources);
}

namespace {

// The program's own page, installed beside the executable; the banner opens it.
const char* const BannerPage = "Korvalen-help.html";

// What busy looks like in this program: the wait pointer over every window.
void showWaitPointer(bool busy)
{
    if (busy)
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QGuiApplication::restoreOverrideCursor();
}

// The low 32 bits of a byte count, as the progress bar takes them.
int low32(qint64 count)
{
    return static_cast<int>(static_cast<quint32>(count));
}

void setPixelSize(QWidget* widget, int pixels)
{
    QFont f = widget->font();
    f.setPixelSize(pixels);
    widget->setFont(f);
}

} // namespace

template <typename Handler> void TStart_f::handle(Handler handler)
{
    ++m_handlerDepth;
    guarded(m_messages, handler);
    --m_handlerDepth;
}

template <typename Handler> void TStart_f::act(Handler handler)
{
    handle(handler);
    if (m_handlerDepth == 0)
        dropQueuedInput();
}

template <typename Handler> void TStart_f::press(Handler handler)
{
    // Only reached by a press that is not input (accessibility, a program's click): input is
    // already held back while a handler runs.
    if (isBusy())
        return;
    act(handler);
}

template <typename Step> void TStart_f::startStep(Step step)
{
    if (m_startStopped)
        return;
    try {
        step();
    } catch (const ConnectionError& e) {
        // Once the connection is down, every step after this one would fail at once, each with
        // a message of its own: the start ends here, said once (a step that ran inside this
        // one while it waited may have said it already).
        const bool said = m_startStopped;
        m_startStopped = true;
        for (QTimer* t : {&recheck, &Timer1, &Timer_start})
            t->stop();
        if (said)
            return;
        if (e.neverOpened())
            throw;
        throw Error(QStringLiteral("ฐานข้อมูล HIS หยุดตอบสนองระหว่างเปิดโปรแกรม ยังไม่ได้บันทึกข้อมูลใด ๆ "
                                   "กรุณาปิดแล้วเปิดโปรแกรมใหม่ ถ้ายังเป็นอีก แจ้งผู้ดูแลระบบ (IT)\r") +
                        e.text(),
                    e.code());
    }
}

bool TStart_f::isBusy() const
{
    return m_handlerDepth > 0 || m_droppingInput;
}

void TStart_f::dropQueuedInput()
{
    // A round trip blocks the window; clicks and keys made meanwhile wait in the window
    // system's queue and would be replayed now, each as a new action (three rows for three
    // impatient clicks). Let them arrive while the filter still drops them.
    m_droppingInput = true;
    QCoreApplication::processEvents();
    m_droppingInput = false;
}

bool TStart_f::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        // Only this window's own input: dialogs and message boxes opened meanwhile work.
        if (isBusy() && watched->isWidgetType() && static_cast<QWidget*>(watched)->window() == this)
            return true;
        break;
    default:
        break;
    }
    return QMainWindow::eventFilter(watched, event);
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
        handle([&] { drop = mayDropRows(); });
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

bool TStart_f::mayDropRows()
{
    const int unsaved = m_serviceList.unsavedCount();
    return unsaved == 0 || m_messages.askYesNo(dropRowsQuestion(unsaved));
}

bool TStart_f::isIdle() const
{
    return m_shown && !isBusy() && !recheck.isActive() && !Timer1.isActive() &&
           !Timer_start.isActive();
}

TStart_f::TStart_f(Messages& messages, Platform& platform, QWidget* parent)
    : QMainWindow(parent), m_ui(std::make_unique<Ui::TStart_f>()), m_messages(messages),
      m_platform(platform)
{
    initResources();
    BusyScope::setIndicator(&showWaitPointer);
    // Set before the form is made, so every control of it takes the size.
    setPixelSize(this, 13);
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);

    m_ui->setupUi(this);
    setUpForm();
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    // Precise: a coarse timer may fire 5% late, and the chain's delays add up at every start.
    for (QTimer* t : {&recheck, &Timer1, &Timer_start, &CloseTimer})
        t->setTimerType(Qt::PreciseTimer);
    recheck.setObjectName(QStringLiteral("recheck"));
    recheck.setInterval(300);
    Timer1.setObjectName(QStringLiteral("Timer1"));
    Timer1.setInterval(100);
    Timer_start.setObjectName(QStringLiteral("Timer_start"));
    Timer_start.setInterval(100);
    CloseTimer.setObjectName(QStringLiteral("CloseTimer"));
    CloseTimer.setInterval(100);
    connect(&recheck, &QTimer::timeout, this,
            [this] { act([this] { startStep([this] { recheckTimer(); }); }); });
    connect(&Timer1, &QTimer::timeout, this,
            [this] { act([this] { startStep([this] { Timer1Timer(); }); }); });
    connect(&Timer_start, &QTimer::timeout, this,
            [this] { act([this] { startStep([this] { Timer_startTimer(); }); }); });
    connect(&CloseTimer, &QTimer::timeout, this, [this] { act([this] { CloseTimerTimer(); }); });
    QCoreApplication::instance()->installEventFilter(this);
    QCoreApplication::instance()->installEventFilter(new PressFilter(this));

    FormCreate();
}

TStart_f::~TStart_f()
{
    BusyScope::setIndicator(nullptr);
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

    // Each box at its own width while the window has room; on a small screen down to a quarter of
    // it (or the least the box can show), so the buttons beside the boxes stay inside the window.
    for (QWidget* box :
         std::initializer_list<QWidget*>{m_ui->cxLookupComboBox1, m_ui->cxLookupComboBox2,
                                         m_ui->cxLookupComboBox3, m_ui->cxDateEdit1}) {
        const int width = box->maximumWidth();
        box->setMinimumWidth(std::max(width / 4, box->minimumSizeHint().width()));
        box->setSizePolicy(QSizePolicy::Expanding, box->sizePolicy().verticalPolicy());
    }

    // The date follows the service box on Tab, before the buttons of the service line.
    QWidget::setTabOrder(m_ui->cxLookupComboBox3, m_ui->cxDateEdit1->editor());

    m_panels = {m_ui->StatusBar1Panel0, m_ui->StatusBar1Panel1, m_ui->StatusBar1Panel2,
                m_ui->StatusBar1Panel3, m_ui->StatusBar1Panel4, m_ui->StatusBar1Panel5,
                m_ui->StatusBar1Panel6, m_ui->StatusBar1Panel7};
    for (int i = 0; i < m_panels.size(); ++i)
        m_ui->StatusBar1->addWidget(m_panels.at(i), i == m_panels.size() - 1 ? 1 : 0);

    m_ui->serviceGrid->attach(
        m_serviceList.pp_special_cds,
        {pp_special_type_cds, pp_special_service_place_type_cds, doctor_cds}, m_messages,
        {[this](std::function<void()> h) { handle(h); },
         [this](std::function<void()> h) { press(h); }, [this] { cxButton5Click(); }});

    const struct
    {
        QAbstractButton* button;
        void (TStart_f::*handler)();
    } presses[] = {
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
        {m_ui->cxButton3, &TStart_f::cxButton3Click},
    };
    for (const auto& p : presses) {
        const auto handler = p.handler;
        connect(p.button, &QAbstractButton::clicked, this,
                [this, handler] { press([this, handler] { (this->*handler)(); }); });
    }
}

QString TStart_f::panelText(int panel) const
{
    return m_panels.value(panel) ? m_panels.value(panel)->text() : QString();
}

void TStart_f::setPanel(int panel, const QString& text)
{
    m_panels.at(panel)->setText(text);
}

void TStart_f::showConnectionPanels()
{
    setPanel(1, host_value + QLatin1Char('/') + db_value);
    setPanel(5, m_dm->session.ComputerName + QStringLiteral(" | ") + m_dm->session.HostAddress);
}

void TStart_f::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (!m_shown) {
        m_shown = true;
        fitToScreen(*this, Centring::OnScreen);
        handle([this] { FormShow(); });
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
    setWindowTitle(
        QStringLiteral(
            " บันทึกข้อมูลส่งเสริมป้องกันโรคผู้ที่มารับบริการ และการให้บริการในชุมชน  For HOSxP : Version : ") +
        QString::number(SessionValues::BuildNumber));
}

void TStart_f::recheckTimer()
{
    setPanel(3, QStringLiteral("check PLV"));
    recheck.stop();
    const std::optional<ConnectionValues> values = readConnectionSettings(m_dm->SettingsFilePath);
    logNote(QStringLiteral("settings"), QDir::toNativeSeparators(m_dm->SettingsFilePath) +
                                            (values ? QString() : QStringLiteral(" is missing")));
    if (!values) {
        openConnectionDialog();
        m_messages.info(QStringLiteral("กรุณาปิดโปรแกรมแล้วเปิดใช้งานใหม่ !!"));
        closeProgram();
        return;
    }
    keepAndConnect(*values);
    if (!m_dm->DSDBConnection.isOpen())
        openConnectionDialog();
    LoadSessionUser();
    Timer1.start();
}

void TStart_f::openConnectionDialog()
{
    TConnecting_F dialog(
        m_dm->SettingsFilePath, m_messages,
        [this](const ConnectionValues& v) { keepAndConnect(v); }, this);
    fitToScreen(dialog, Centring::OnScreen);
    dialog.exec();
}

ConnectionValues TStart_f::connectionValues() const
{
    return ConnectionValues{host_value, user_value, password_value, db_value, port_value};
}

void TStart_f::keepAndConnect(const ConnectionValues& values)
{
    password_value = values.password;
    user_value = values.user;
    host_value = values.host;
    db_value = values.db;
    port_value = values.port;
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
    setPanel(3, findLoggedInUser(*m_dm));
    showConnectionPanels();
    pp_special_service_place_type_cds.load(readPlaces(*m_dm));
    doctor_cds.load(readActiveStaff(*m_dm));
    fillLookups();
}

void TStart_f::fillLookups()
{
    const QVariant staff = m_ui->cxLookupComboBox1->keyValue();
    const QVariant place = m_ui->cxLookupComboBox2->keyValue();
    const QVariant service = m_ui->cxLookupComboBox3->keyValue();
    m_ui->cxLookupComboBox1->setList(doctor_cds, QStringLiteral("code"), QStringLiteral("name"));
    m_ui->cxLookupComboBox2->setList(pp_special_service_place_type_cds,
                                     QStringLiteral("pp_special_service_place_type_id"),
                                     QStringLiteral("pp_special_service_place_type_name"));
    m_ui->cxLookupComboBox3->setList(pp_special_type_cds, QStringLiteral("pp_special_type_id"),
                                     QStringLiteral("pp_special_type_name"),
                                     QStringLiteral("pp_special_code"));
    m_ui->cxLookupComboBox1->setKeyValue(staff);
    m_ui->cxLookupComboBox2->setKeyValue(place);
    m_ui->cxLookupComboBox3->setKeyValue(service);
}

void TStart_f::Timer1Timer()
{
    Timer1.stop();
    showConnectionPanels();
    Timer_start.start();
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
    }
    visitContextStep();
}

void TStart_f::visitContextStep()
{
    SessionValues& s = m_dm->session;
    s.CurrentVn = QStringLiteral("000000000000");
    fhn = readCurrentHn(*m_dm);
    const std::optional<QString> name = findPatientName(*m_dm, fhn);
    setPanel(7, fhn + QStringLiteral(" : ") + name.value_or(QString()));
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
    if (fhn.trimmed().isEmpty())
        m_patient = Patient::NonePublished;
    else
        m_patient = name ? Patient::Found : Patient::NotInPatients;
    if (m_patient == Patient::Found) {
        m_ui->patientLine->setStyleSheet(QStringLiteral("color: #0b3d91;"));
        m_ui->patientLine->setText(QStringLiteral("HN ") + fhn + QStringLiteral("   ") + *name);
    } else {
        // The Thai part of the refusal; the detail is for the message box.
        m_ui->patientLine->setStyleSheet(QStringLiteral("color: #c00000;"));
        m_ui->patientLine->setText(patientRefusal().section(QLatin1Char('\n'), 0, 0));
    }
    m_ui->patientLine->setAccessibleName(m_ui->patientLine->text());
}

QString TStart_f::patientRefusal() const
{
    switch (m_patient) {
    case Patient::NonePublished:
        return QStringLiteral("ไม่มีผู้ป่วยปัจจุบัน: HOSxP ยังไม่ได้ส่ง HN ของผู้ป่วยที่เลือกไว้มา "
                              "จึงเพิ่มรายการไม่ได้ กรุณาเลือกผู้ป่วยใน HOSxP แล้วเปิดโปรแกรมนี้ใหม่\n"
                              "sys_var \"hn_online_for_pelvo\" holds no HN");
    case Patient::NotInPatients:
        return QStringLiteral("HN %1 ไม่ใช่ผู้ป่วยในฐานข้อมูล HOSxP (ไม่พบในทะเบียนผู้ป่วย) "
                              "จึงเพิ่มรายการไม่ได้ กรุณาเลือกผู้ป่วยใน HOSxP ใหม่ "
                              "แล้วเปิดโปรแกรมนี้ใหม่\n"
                              "No row of patient has hn \"%1\" (sys_var \"hn_online_for_pelvo\")")
            .arg(fhn);
    case Patient::NotRead:
    case Patient::Found:
        break;
    }
    return QString();
}

bool TStart_f::patientPresent()
{
    const QString refusal = patientRefusal();
    if (refusal.isEmpty())
        return true;
    m_messages.info(refusal);
    return false;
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
    // Without the page (a copy of the bare executable) the banner opens nothing rather than an
    // error in the browser.
    const QString page =
        QFileInfo(m_platform.executablePath()).absoluteDir().filePath(QLatin1String(BannerPage));
    if (!QFileInfo::exists(page))
        return;
    m_platform.runProgram(QStringLiteral("open"), QDir::toNativeSeparators(page), QString(),
                          ShowMode::Normal, QString());
}

void TStart_f::dxNavBar1Item8Click()
{
    openConnectionDialog();
}

ServiceEntry TStart_f::serviceEntry() const
{
    return ServiceEntry{m_ui->cxLookupComboBox1->keyValue(), m_ui->cxLookupComboBox2->keyValue(),
                        m_ui->cxDateEdit1->value()};
}

bool TStart_f::requiredBoxesFilled(bool needService)
{
    // A text still being typed counts as what it comes to; a text that names no single row
    // leaves its box without a value, as an empty one.
    for (LookupBox* box :
         {m_ui->cxLookupComboBox1, m_ui->cxLookupComboBox2, m_ui->cxLookupComboBox3})
        box->settle();
    const auto empty = [](const LookupBox* box) {
        return box->currentText().isEmpty() || !box->keyValue().isValid();
    };
    if (empty(m_ui->cxLookupComboBox1)) {
        m_messages.info(QStringLiteral("invalid เจ้าหน้าที่ !"));
        return false;
    }
    if (empty(m_ui->cxLookupComboBox2)) {
        m_messages.info(QStringLiteral("invalid  สถานที่  !"));
        return false;
    }
    if (needService && empty(m_ui->cxLookupComboBox3)) {
        m_messages.info(QStringLiteral("invalid  การให้บริการ  !"));
        return false;
    }
    if (m_ui->cxDateEdit1->isEmpty()) {
        m_messages.info(QStringLiteral("invalid  วันที่ให้บริการ  !"));
        return false;
    }
    return true;
}

void TStart_f::cxButton5Click()
{
    if (!patientPresent() || !requiredBoxesFilled(true))
        return;
    m_dm->ensureConnected();
    m_serviceList.addService(*m_dm, m_ui->cxLookupComboBox3->keyValue(), serviceEntry());
}

template <typename Form> void TStart_f::openChecklist()
{
    if (!patientPresent() || !requiredBoxesFilled(false))
        return;
    m_dm->ensureConnected();
    // Held by a guarded pointer: closing the main window meanwhile takes the form with it.
    QPointer<Form> form =
        new Form(*m_dm, m_messages, m_serviceList, m_serviceList.visit(), serviceEntry(), this);
    fitToScreen(*form, Centring::OverParent);
    form->exec();
    delete form.data();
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
        if (!m_messages.askYesNo(saved.report()))
            return;
        m_serviceList.takeOut(saved.goneRows);
    } else if (saved.failed > 0) {
        m_messages.error(saved.report());
        return;
    }
    if (m_ui->Auto_close->isChecked())
        closeWindow();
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
    if (!downloadAndStartUpdater(*m_dm, m_platform, m_messages, progress))
        return;
    m_updaterStarted = true;
    cxButton3Click();
}

void TStart_f::IdHTTP1WorkBegin(WorkMode mode, qint64 count)
{
    if (mode != WorkMode::Read)
        return;
    m_ui->ProgressBar1->setMaximum(low32(count));
    m_ui->ProgressBar1->setValue(0);
}

void TStart_f::IdHTTP1Work(WorkMode mode, qint64 count)
{
    if (mode == WorkMode::Read)
        m_ui->ProgressBar1->setValue(low32(count));
}

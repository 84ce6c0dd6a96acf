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

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>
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

QPushButton* makeButton(QWidget* parent, const char* name, const QString& caption)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    b->setAccessibleName(caption);
    return b;
}

QLabel* makeLabel(QWidget* parent, const QString& caption)
{
    auto* l = new QLabel(caption, parent);
    l->setAccessibleName(caption);
    return l;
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
    : QMainWindow(parent), m_messages(messages), m_platform(platform)
{
    initResources();
    BusyScope::setIndicator(&showWaitPointer);
    setObjectName(QStringLiteral("Start_f"));
    QFont f = font();
    f.setPixelSize(13);
    setFont(f);
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);

    auto* central = new QWidget(this);
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    buildHeader(central);
    auto* middle = new QHBoxLayout;
    middle->setSpacing(0);
    middle->addWidget(buildNavBar());
    middle->addWidget(buildWorkingArea(), 1);
    column->addLayout(middle, 1);
    column->addWidget(buildBottomBar());
    setCentralWidget(central);
    buildStatusBar();
    resize(1023, 627 + statusBar()->minimumHeight());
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

void TStart_f::buildHeader(QWidget* parent)
{
    auto* Panel1 = new QFrame(parent);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(34);
    Panel1->setAutoFillBackground(true);
    Panel1->setStyleSheet(
        QStringLiteral("#Panel1 { background: #1e7b46; } #Panel1 QLabel { color: white; }"));

    auto* Image1 = new QToolButton(Panel1);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setIcon(QIcon(QStringLiteral(":/images/logo.png")));
    Image1->setIconSize(QSize(30, 30));
    Image1->setAutoRaise(true);
    Image1->setCursor(Qt::PointingHandCursor);
    Image1->setToolTip(QStringLiteral("เมนูหลัก"));
    Image1->setAccessibleName(QStringLiteral("เมนูหลัก"));
    Image1->setGeometry(0, 0, 40, 34);

    hospital_name = new QLabel(QStringLiteral("--"), Panel1);
    hospital_name->setObjectName(QStringLiteral("hospital_name"));
    // A long name is cut at the window's edge rather than widening the window past the screen.
    hospital_name->setSizePolicy(QSizePolicy::Ignored,
                                 hospital_name->sizePolicy().verticalPolicy());
    QFont bold = hospital_name->font();
    bold.setBold(true);
    bold.setPixelSize(16);
    hospital_name->setFont(bold);

    auto* Image2 = new QToolButton(Panel1);
    Image2->setObjectName(QStringLiteral("Image2"));
    Image2->setIcon(QIcon(QStringLiteral(":/images/banner.png")));
    Image2->setIconSize(QSize(109, 30));
    Image2->setAutoRaise(true);
    Image2->setCursor(Qt::PointingHandCursor);
    const QString hint = QStringLiteral("คู่มือการใช้งานโปรแกรม");
    Image2->setToolTip(hint);
    Image2->setAccessibleName(hint);

    auto* row = new QHBoxLayout(Panel1);
    row->setContentsMargins(0, 0, 4, 0);
    row->addWidget(Image1);
    row->addSpacing(88 - 40);
    row->addWidget(hospital_name, 1);
    row->addWidget(Image2);
    static_cast<QVBoxLayout*>(parent->layout())->addWidget(Panel1);

    connect(Image1, &QToolButton::clicked, this, [this] { press([this] { Image1Click(); }); });
    connect(Image2, &QToolButton::clicked, this, [this] { press([this] { Image2Click(); }); });
}

QWidget* TStart_f::buildNavBar()
{
    dxNavBar1 = new QFrame(this);
    dxNavBar1->setObjectName(QStringLiteral("dxNavBar1"));
    QFont f = dxNavBar1->font();
    f.setPixelSize(16);
    dxNavBar1->setFont(f);
    dxNavBar1->setFixedWidth(162);
    auto* list = new QVBoxLayout(dxNavBar1);
    list->setContentsMargins(4, 4, 4, 4);
    auto* group = makeLabel(dxNavBar1, QStringLiteral("เมนูหลัก"));
    group->setObjectName(QStringLiteral("dxNavBar1Group1"));
    QFont bold = f;
    bold.setBold(true);
    group->setFont(bold);
    list->addWidget(group);

    auto entry = [&](const char* name, const QString& caption) {
        auto* b = new QToolButton(dxNavBar1);
        b->setObjectName(QLatin1String(name));
        b->setText(caption);
        b->setAccessibleName(caption);
        b->setAutoRaise(true);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        list->addWidget(b);
        return b;
    };
    entry("dxNavBar1Item1", QStringLiteral("PP Speical บุคคล"))
        ->setToolTip(
            QStringLiteral("จำนวนประชากร = จำนวนประชากรเดิม + คนเกิด - คนตาย + คนย้ายเข้า - คนย้ายออก"));
    entry("dxNavBar1Item2", QStringLiteral("-----------------------"))->setEnabled(false);
    QToolButton* settings = entry("dxNavBar1Item8", QStringLiteral("กำหนดค่าเชื่อมต่อ"));
    connect(settings, &QToolButton::clicked, this,
            [this] { press([this] { dxNavBar1Item8Click(); }); });
    list->addStretch(1);
    dxNavBar1->hide();
    return dxNavBar1;
}

QWidget* TStart_f::buildWorkingArea()
{
    auto* Panel2 = new QWidget(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    auto* grid = new QGridLayout(Panel2);
    grid->setContentsMargins(8, 8, 8, 4);
    grid->setHorizontalSpacing(6);
    // Each box at its own width while the window has room; on a small screen down to a quarter of
    // it (or the least the box can show), so the buttons beside the boxes stay inside the window.
    const auto keepWidth = [](QWidget* box, int width) {
        box->setMinimumWidth(std::max(width / 4, box->minimumSizeHint().width()));
        box->setMaximumWidth(width);
        box->setSizePolicy(QSizePolicy::Expanding, box->sizePolicy().verticalPolicy());
    };

    // Whose record this is, where the eye goes first: the HN published by the HIS can change
    // under a busy ward's feet.
    patientLine = new QLabel(Panel2);
    patientLine->setObjectName(QStringLiteral("patientLine"));
    QFont large = patientLine->font();
    large.setPixelSize(22);
    large.setBold(true);
    patientLine->setFont(large);
    patientLine->setTextFormat(Qt::PlainText);
    patientLine->setWordWrap(true);
    grid->addWidget(patientLine, 0, 0, 1, 2);

    cxLookupComboBox1 = new LookupBox(Panel2);
    cxLookupComboBox1->setObjectName(QStringLiteral("cxLookupComboBox1"));
    keepWidth(cxLookupComboBox1, 271);
    cxLookupComboBox1->setAccessibleName(QStringLiteral("เจ้าหน้าที่"));
    cxLookupComboBox2 = new LookupBox(Panel2);
    cxLookupComboBox2->setObjectName(QStringLiteral("cxLookupComboBox2"));
    keepWidth(cxLookupComboBox2, 329);
    cxLookupComboBox2->setAccessibleName(QStringLiteral("สถานที่"));
    cxLookupComboBox3 = new LookupBox(Panel2);
    cxLookupComboBox3->setObjectName(QStringLiteral("cxLookupComboBox3"));
    keepWidth(cxLookupComboBox3, 408);
    cxLookupComboBox3->setAccessibleName(QStringLiteral("ข้อมูลบริการ"));
    cxDateEdit1 = new DateBox(Panel2);
    cxDateEdit1->setObjectName(QStringLiteral("cxDateEdit1"));
    keepWidth(cxDateEdit1, 271 + 150);
    cxDateEdit1->setAccessibleName(QStringLiteral("วันที่ให้บริการ"));

    // The boxes take the room first, up to their widths; the rest stays empty at the line's end.
    constexpr int BoxStretch = 100;
    auto* line1 = new QHBoxLayout;
    line1->addWidget(cxLookupComboBox1, BoxStretch);
    line1->addSpacing(12);
    line1->addWidget(makeLabel(Panel2, QStringLiteral("สถานที่")));
    line1->addWidget(cxLookupComboBox2, BoxStretch);
    line1->addStretch(1);
    grid->addWidget(makeLabel(Panel2, QStringLiteral("เจ้าหน้าที่")), 1, 0, Qt::AlignRight);
    grid->addLayout(line1, 1, 1);

    auto* line2 = new QHBoxLayout;
    line2->addWidget(cxLookupComboBox3, BoxStretch);
    QPushButton* add = makeButton(Panel2, "cxButton5", QStringLiteral("เพิ่มรายการ"));
    line2->addWidget(add);
    connect(add, &QPushButton::clicked, this, [this] { press([this] { cxButton5Click(); }); });
    const struct
    {
        const char* name;
        const char* icon;
        QString hint;
        void (TStart_f::*handler)();
    } forms[] = {
        {"cxButton4", ":/images/all.png", QStringLiteral("คัดกรองทั้งหมด"), &TStart_f::cxButton4Click},
        {"cxButton7", ":/images/elderly.png", QStringLiteral("บริการผู้สูงอายุ"),
         &TStart_f::cxButton7Click},
        {"cxButton11", ":/images/smoking.png", QStringLiteral("คัดกรองบุหรี่"),
         &TStart_f::cxButton11Click},
        {"cxButton17", ":/images/alcohol.png", QStringLiteral("คัดกรองสุรา"),
         &TStart_f::cxButton17Click},
        {"cxButton12", ":/images/child.png", QStringLiteral("พัฒนาการเด็ก"),
         &TStart_f::cxButton12Click},
    };
    for (const auto& form : forms) {
        auto* b = new QPushButton(Panel2);
        b->setObjectName(QLatin1String(form.name));
        b->setIcon(QIcon(QLatin1String(form.icon)));
        b->setIconSize(QSize(24, 24));
        b->setAccessibleName(form.hint);
        b->setToolTip(form.hint);
        const auto handler = form.handler;
        connect(b, &QPushButton::clicked, this,
                [this, handler] { press([this, handler] { (this->*handler)(); }); });
        line2->addWidget(b);
    }
    line2->addStretch(1);
    grid->addWidget(makeLabel(Panel2, QStringLiteral("ข้อมูลบริการ")), 2, 0, Qt::AlignRight);
    grid->addLayout(line2, 2, 1);

    grid->addWidget(makeLabel(Panel2, QStringLiteral("วันที่ให้บริการ")), 3, 0, Qt::AlignRight);
    auto* line3 = new QHBoxLayout;
    line3->addWidget(cxDateEdit1, BoxStretch);
    line3->addStretch(1);
    grid->addLayout(line3, 3, 1);
    grid->addWidget(buildGrid(), 4, 0, 1, 2);
    grid->setRowStretch(4, 1);
    grid->setColumnStretch(1, 1);
    return Panel2;
}

QWidget* TStart_f::buildGrid()
{
    m_grid = new ServiceGrid(
        m_serviceList.pp_special_cds,
        {pp_special_type_cds, pp_special_service_place_type_cds, doctor_cds}, m_messages,
        {[this](std::function<void()> h) { handle(h); },
         [this](std::function<void()> h) { press(h); }, [this] { cxButton5Click(); }},
        this);
    return m_grid;
}

QWidget* TStart_f::buildBottomBar()
{
    auto* Panel3 = new QFrame(this);
    Panel3->setObjectName(QStringLiteral("Panel3"));
    Panel3->setFixedHeight(53);
    Panel3->setFrameShape(QFrame::StyledPanel);
    auto* row = new QHBoxLayout(Panel3);
    row->setContentsMargins(12, 6, 12, 6);
    Auto_close = new QCheckBox(QStringLiteral("ปิดหน้าจอ หลังบันทึก"), Panel3);
    Auto_close->setObjectName(QStringLiteral("Auto_close"));
    Auto_close->setAccessibleName(Auto_close->text());
    Auto_close->setChecked(true);
    ProgressBar1 = new QProgressBar(Panel3);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setFixedWidth(200);
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);
    ProgressBar1->setAccessibleName(QStringLiteral("ดาวน์โหลด"));
    QPushButton* save = makeButton(Panel3, "cxButton16", QStringLiteral("บันทึก ทั้งหมด"));
    QPushButton* close = makeButton(Panel3, "cxButton3", QStringLiteral("ปิด [Esc]"));
    save->setMinimumSize(130, 36);
    close->setMinimumSize(100, 36);
    row->addWidget(Auto_close);
    row->addStretch(1);
    row->addWidget(ProgressBar1);
    row->addWidget(save);
    row->addWidget(close);
    connect(save, &QPushButton::clicked, this, [this] { press([this] { cxButton16Click(); }); });
    connect(close, &QPushButton::clicked, this, [this] { press([this] { cxButton3Click(); }); });
    return Panel3;
}

void TStart_f::buildStatusBar()
{
    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral("StatusBar1"));
    bar->setSizeGripEnabled(false);
    bar->setFixedHeight(19 + 4);
    const struct
    {
        int width;
        bool flat;
        const char* text;
    } panels[] = {{70, true, "Host/DB"},          {120, false, ""},
                  {40, true, "User :"},           {100, false, ""},
                  {100, false, "ComputerName :"}, {150, true, ""},
                  {40, false, "status :"},        {150, false, ""}};
    for (int i = 0; i < 8; ++i) {
        auto* label = new QLabel(QString::fromUtf8(panels[i].text), bar);
        label->setObjectName(QStringLiteral("StatusBar1Panel%1").arg(i));
        label->setMinimumWidth(panels[i].width);
        label->setFrameShape(panels[i].flat ? QFrame::NoFrame : QFrame::Panel);
        label->setFrameShadow(QFrame::Sunken);
        bar->addWidget(label, i == 7 ? 1 : 0);
        m_panels << label;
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
    const QVariant staff = cxLookupComboBox1->keyValue();
    const QVariant place = cxLookupComboBox2->keyValue();
    const QVariant service = cxLookupComboBox3->keyValue();
    cxLookupComboBox1->setList(doctor_cds, QStringLiteral("code"), QStringLiteral("name"));
    cxLookupComboBox2->setList(pp_special_service_place_type_cds,
                               QStringLiteral("pp_special_service_place_type_id"),
                               QStringLiteral("pp_special_service_place_type_name"));
    cxLookupComboBox3->setList(pp_special_type_cds, QStringLiteral("pp_special_type_id"),
                               QStringLiteral("pp_special_type_name"),
                               QStringLiteral("pp_special_code"));
    cxLookupComboBox1->setKeyValue(staff);
    cxLookupComboBox2->setKeyValue(place);
    cxLookupComboBox3->setKeyValue(service);
}

void TStart_f::Timer1Timer()
{
    Timer1.stop();
    showConnectionPanels();
    Timer_start.start();
    cxDateEdit1->setValue(QDateTime::currentDateTime());
    hospital_name->setText(readHospitalHeader(*m_dm));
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
    cxLookupComboBox2->setCurrentIndex(cxLookupComboBox2->count() > 0 ? 0 : -1);
}

void TStart_f::showPatient(const std::optional<QString>& name)
{
    if (fhn.trimmed().isEmpty())
        m_patient = Patient::NonePublished;
    else
        m_patient = name ? Patient::Found : Patient::NotInPatients;
    if (m_patient == Patient::Found) {
        patientLine->setStyleSheet(QStringLiteral("color: #0b3d91;"));
        patientLine->setText(QStringLiteral("HN ") + fhn + QStringLiteral("   ") + *name);
    } else {
        // The Thai part of the refusal; the detail is for the message box.
        patientLine->setStyleSheet(QStringLiteral("color: #c00000;"));
        patientLine->setText(patientRefusal().section(QLatin1Char('\n'), 0, 0));
    }
    patientLine->setAccessibleName(patientLine->text());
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
    cxLookupComboBox1->setKeyValue(m_dm->session.DoctorCode);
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
    if (dxNavBar1->isHidden()) {
        dxNavBar1->setFixedWidth(162);
        dxNavBar1->show();
        return;
    }
    lc += 30;
    const int width = dxNavBar1->width() - lc;
    if (width >= 10) {
        dxNavBar1->setFixedWidth(width);
        CloseTimer.start();
    } else {
        dxNavBar1->hide();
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
    return ServiceEntry{cxLookupComboBox1->keyValue(), cxLookupComboBox2->keyValue(),
                        cxDateEdit1->value()};
}

bool TStart_f::requiredBoxesFilled(bool needService)
{
    // A text still being typed counts as what it comes to; a text that names no single row
    // leaves its box without a value, as an empty one.
    for (LookupBox* box : {cxLookupComboBox1, cxLookupComboBox2, cxLookupComboBox3})
        box->settle();
    const auto empty = [](const LookupBox* box) {
        return box->currentText().isEmpty() || !box->keyValue().isValid();
    };
    if (empty(cxLookupComboBox1)) {
        m_messages.info(QStringLiteral("invalid เจ้าหน้าที่ !"));
        return false;
    }
    if (empty(cxLookupComboBox2)) {
        m_messages.info(QStringLiteral("invalid  สถานที่  !"));
        return false;
    }
    if (needService && empty(cxLookupComboBox3)) {
        m_messages.info(QStringLiteral("invalid  การให้บริการ  !"));
        return false;
    }
    if (cxDateEdit1->isEmpty()) {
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
    m_serviceList.addService(*m_dm, cxLookupComboBox3->keyValue(), serviceEntry());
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
    if (Auto_close->isChecked())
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
    ProgressBar1->setMaximum(low32(count));
    ProgressBar1->setValue(0);
}

void TStart_f::IdHTTP1Work(WorkMode mode, qint64 count)
{
    if (mode == WorkMode::Read)
        ProgressBar1->setValue(low32(count));
}

#pragma once
// The main window: start-up chain, header, navigation bar, status bar, and the working area
// where staff, place, date and services are picked and the patient's service list is saved.
#include "app/CurrentPatient.h"
#include "app/Downloader.h"
#include "app/LiveWait.h"
#include "db/ClientDataSet.h"
#include "db/TDSDM.h"
#include "his/ServiceList.h"

#include <QMainWindow>
#include <QTimer>
#include <memory>
#include <optional>

class EntryBoxes;
class HandlerGate;
class QLabel;
struct Messages;
struct Platform;
namespace Ui {
class TStart_f;
}

class TStart_f : public QMainWindow
{
    Q_OBJECT
public:
    TStart_f(Messages& messages, Platform& platform, QWidget* parent = nullptr);
    ~TStart_f() override;

    // The connection values the window keeps, read from the settings file or given by the
    // connection dialog.
    ConnectionValues connectionValues() const { return m_connection; }
    QString fhn; // the current patient's HN
    int lc = 0;  // step of the navigation bar's slide; never reset

    TDSDM& DSDM() { return *m_dm; }
    ServiceList& serviceList() { return m_serviceList; }

    QString panelText(int panel) const;
    // Shown, no start-up step armed and no handler running: the start-up chain is over.
    bool isIdle() const;

    // Start-up chain.
    void FormShow();
    void recheckTimer();
    void Timer1Timer();
    void Timer_startTimer();
    void LoadSessionUser();
    QTimer Timer1;
    QTimer CloseTimer;

    // Header and navigation bar.
    void Image1Click();
    void Image2Click();
    void CloseTimerTimer();
    void dxNavBar1Item8Click();

    // Working area.
    void cxButton5Click();
    void cxButton4Click();
    void cxButton7Click();
    void cxButton11Click();
    void cxButton17Click();
    void cxButton12Click();
    void cxButton16Click();
    void cxButton3Click();

    // The staff, place and date chosen now.
    ServiceEntry serviceEntry() const;

    // Self-update: offers, downloads and starts the updater, then closes the window. Returns
    // without doing anything when offline or declined; throws Error when it fails.
    void update_now();
    // The publisher's public key an updater must be signed with: the one this build was made
    // with, unless changed here; empty starts the updater unverified.
    void setUpdateKey(const QByteArray& key) { m_updateKey = key; }
    // Progress of the updater's download on ProgressBar1 (reading only).
    void IdHTTP1WorkBegin(WorkMode mode, qint64 count);
    void IdHTTP1Work(WorkMode mode, qint64 count);
    // A handler is running, or the input queued meanwhile is being dropped: this window's
    // presses are ignored.
    bool isBusy() const;

    // Why nothing can be added for the patient the HIS published (none, or an HN that names no
    // patient): Thai first, then the detail; empty when there is a patient or start-up has not
    // read one yet.
    QString patientRefusal() const { return m_patient.refusal(); }
    // The question asked before unsaved rows are dropped by closing.
    static QString dropRowsQuestion(int rows);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void FormCreate();
    // What the form cannot hold, set once after it is made: pixel font sizes, the boxes' least
    // widths, the status bar's panels, the grid's list, the presses.
    void setUpForm();
    // The status bar's panel, 0 to 7.
    QLabel* panel(int panel) const;
    void showConnectionPanels();
    void visitContextStep();
    // Sends the reads the step the timer starts sends first, while the timer runs.
    void sendEarlyFor(const QTimer& step, const QStringList& reads);
    void presetStaff();
    void showPatient(const std::optional<QString>& name);
    void fillLookups();
    void openConnectionDialog();
    // Keeps the five values in the window's fields and connects with them.
    void keepAndConnect(const ConnectionValues& values);
    // Opens a checklist form modally for the current patient and visit, then destroys it.
    template <typename Form> void openChecklist();
    void closeProgram();
    // Closes from the program's own handler, which a running handler does not hold back.
    // After Save all leaves the window open: the patient's rows as the table holds them.
    void showTableRows(const SaveResult& saved);
    void closeWindow();

    ConnectionValues m_connection;
    ClientDataSet doctor_cds;
    ClientDataSet pp_special_service_place_type_cds;
    ClientDataSet pp_special_type_cds;
    QTimer recheck;
    QTimer Timer_start;

    std::unique_ptr<Ui::TStart_f> m_ui;
    Messages& m_messages;
    Platform& m_platform;
    std::unique_ptr<TDSDM> m_dm;
    ServiceList m_serviceList;
    bool m_shown = false;
    bool m_updaterStarted = false; // the window is closing for the updater
    QByteArray m_updateKey;
    bool m_startStopped = false; // the connection went down during start-up
    bool m_ownClose = false;
    CurrentPatient m_patient;
    std::unique_ptr<EntryBoxes> m_boxes;  // staff, place, service and date
    HandlerGate* m_gate = nullptr;        // runs every handler of the window
    std::unique_ptr<LiveWait> m_liveWait; // the windows paint while the server is waited for
};

#include "settings/TConnecting_F.h"

#include "base/Guard.h"

#include "base/Error.h"
#include "base/Messages.h"
#include "settings/SettingsFile.h"

#include "ui_TConnecting_F.h"

TConnecting_F::TConnecting_F(const QString& settingsFilePath, Messages& messages,
                             std::function<void(const ConnectionValues&)> onConnect,
                             QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::TConnecting_F>()),
      m_settingsFilePath(settingsFilePath), m_messages(messages), m_onConnect(std::move(onConnect))
{
    m_ui->setupUi(this);
    // A title bar without buttons: the dialog closes only through its own two buttons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowStaysOnTopHint);
    m_ui->cxButton1->setFocus();
    connect(m_ui->cxButton1, &QPushButton::clicked, this,
            [this] { guarded(m_messages, [this] { cxButton1Click(); }); });
    connect(m_ui->cxButton2, &QPushButton::clicked, this,
            [this] { guarded(m_messages, [this] { cxButton2Click(); }); });
    guarded(m_messages, [this] { FormCreate(); });
}

TConnecting_F::~TConnecting_F() = default;

void TConnecting_F::FormCreate()
{
    const std::optional<DialogSettings> settings = readDialogSettings(m_settingsFilePath);
    if (!settings)
        return;
    m_ui->password_hosxp->setText(settings->connection.password);
    m_ui->user_hosxp->setText(settings->connection.user);
    m_ui->host_hosxp->setText(settings->connection.host);
    m_ui->db_hosxp->setText(settings->connection.db);
    // A port that is no number keeps the preset: the spin box can show digits only.
    bool isNumber = false;
    const int port = settings->connection.port.toInt(&isNumber);
    if (isNumber)
        m_ui->port_hosxp->setValue(port);
    m_ui->scale_opdcard->setCurrentText(settings->scale);
    m_ui->mode_opdcard->setCurrentText(settings->mode);
    m_ui->open_printserver->setChecked(false);
    m_ui->use_UTF8->setChecked(settings->useUtf8);
}

void TConnecting_F::cxButton1Click()
{
    DialogSettings settings;
    settings.connection.host = m_ui->host_hosxp->text();
    settings.connection.user = m_ui->user_hosxp->text();
    settings.connection.db = m_ui->db_hosxp->text();
    settings.connection.password = m_ui->password_hosxp->text();
    settings.connection.port = QString::number(m_ui->port_hosxp->value());
    settings.scale = m_ui->scale_opdcard->currentText();
    settings.mode = m_ui->mode_opdcard->currentText();
    settings.useUtf8 = m_ui->use_UTF8->isChecked();
    writeSettings(m_settingsFilePath, settings);
    // IT's TLS settings are not the dialog's: the connection takes them from the file.
    if (const std::optional<ConnectionValues> written = readConnectionSettings(m_settingsFilePath))
        settings.connection.tls = written->tls;
    m_ui->open_printserver->setChecked(false);
    if (m_onConnect)
        m_onConnect(settings.connection);
    // Closed whether or not the connection opened; the caller has reported any failure.
    accept();
}

void TConnecting_F::cxButton2Click()
{
    reject();
}

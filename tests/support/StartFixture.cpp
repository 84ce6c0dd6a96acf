/*
 * Builds a test database, sets the fake platform's executable inside a temporary folder,
 * optionally writes a settings file there for that database, and then creates the main window with
 * the recorded messages and the platform. startAndWait shows the window and processes events until
 * it is hidden or idle.
 */
#include "support/StartFixture.h"

#include "settings/SettingsFile.h"

#include <QTest>

StartFixture::StartFixture(const QString& seed, bool withSettings) : db(seed)
{
    platform.executable = folder.filePath(QStringLiteral("Korvalen.exe"));
    if (withSettings)
        writeSettings(db.params());
    m_window = std::make_unique<TStart_f>(messages, platform);
}

StartFixture::~StartFixture() = default;

void StartFixture::writeSettings(const ConnectionValues& params)
{
    DialogSettings entries;
    entries.connection = params;
    entries.scale = QStringLiteral("1.4");
    entries.mode = QStringLiteral("1.พยาบาล");
    ::writeSettings(settingsFilePath(folder.path()), entries);
}

bool StartFixture::startAndWait(int timeoutMs)
{
    m_window->show();
    return QTest::qWaitFor([this] { return m_window->isHidden() || m_window->isIdle(); },
                           timeoutMs);
}

#include "app/SelfUpdate.h"

#include "app/UpdateSignature.h"
#include "base/BusyScope.h"
#include "base/DailyLog.h"
#include "base/Error.h"
#include "base/HeldFile.h"
#include "base/Messages.h"
#include "base/Platform.h"
#include "db/SessionValues.h"
#include "db/TDSDM.h"
#include "his/HostUtils.h"
#include "his/VersionCheck.h"

#include <QDir>
#include <QFileInfo>
#include <QProgressBar>
#include <QSaveFile>
#include <QUrl>
#include <algorithm>
#include <memory>

namespace {

const char* const UpdaterFileName = "Quorbel_for_HOSxP_update.exe";

// Blanks and control characters only (or nothing at all).
bool isBlank(const QString& text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() <= ' '; });
}

QString updaterPath(Platform& platform)
{
    const QString folder = GetTempFolder(platform);
    return folder.isEmpty() ? QString() : folder + QLatin1String(UpdaterFileName);
}

// Writes the download into the file as it arrives. The file is there only once whole: no
// half-written updater is ever left to start.
void downloadInto(Downloader& download, const QString& address, const QString& path)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw Error(QStringLiteral("Cannot write the update file %1: %2")
                        .arg(QDir::toNativeSeparators(path), file.errorString()));
    download.getInto(address, file);
    if (!file.commit())
        throw Error(QStringLiteral("Cannot write the update file %1: %2")
                        .arg(QDir::toNativeSeparators(path), file.errorString()));
}

// The release statement's address: ".release" after the path of the updater's address, so a
// query or a fragment stays where it was.
QString releaseAddressOf(const QString& address)
{
    QUrl url(address.trimmed());
    url.setPath(UpdateSignature::releaseAddress(url.path()));
    return url.toString();
}

// The publisher's release statement, checked against the updater as read through `held`.
UpdateSignature::Check checkUpdater(const QString& address, HeldFile& held,
                                    const QByteArray& publisherKey)
{
    QByteArray statement;
    try {
        Downloader download;
        download.setMaxBytes(UpdateSignature::statementMaxBytes);
        statement = download.get(releaseAddressOf(address));
    } catch (const Error& e) {
        return UpdateSignature::Check{UpdateSignature::Verdict::NotVerified,
                                      QStringLiteral("no release statement (%1)").arg(e.text()),
                                      0};
    }
    UpdateSignature::Digest digest;
    qint64 size = 0;
    const bool read = held.readWhole([&](const char* data, qint64 bytes) {
        digest.add(data, bytes);
        size += bytes;
    });
    if (!read)
        return UpdateSignature::Check{
            UpdateSignature::Verdict::NotVerified,
            QStringLiteral("the saved file could not be read (%1)").arg(held.errorString()), 0};
    return UpdateSignature::check(publisherKey, statement, SessionValues::BuildNumber, size,
                                  digest.result());
}

// The setup program installs without pages over this build, in the folder it runs from, and
// then starts the program again with the nurse's rights. (/D= comes last and unquoted, as the
// setup program reads it.)
QString updaterParameters(Platform& platform)
{
    return QStringLiteral("/S /update /D=") +
           QDir::toNativeSeparators(QFileInfo(platform.executablePath()).absolutePath());
}

// What the nurse is told when the updater is refused: call IT, then the detail for IT.
QString refusalText(const UpdateSignature::Check& check)
{
    if (check.verdict == UpdateSignature::Verdict::NotNewer)
        return QStringLiteral("โปรแกรมที่ดาวน์โหลดมาไม่ใช่รุ่นที่ใหม่กว่ารุ่นที่ใช้อยู่ จึงไม่ได้ติดตั้ง "
                              "กรุณาแจ้งเจ้าหน้าที่ IT\nThe update was refused: ") +
               check.reason;
    return QStringLiteral("ตรวจสอบไม่ได้ว่าโปรแกรมรุ่นใหม่มาจากผู้พัฒนาจริง "
                          "จึงไม่ได้ติดตั้ง กรุณาแจ้งเจ้าหน้าที่ IT\n"
                          "The update was not verified: ") +
           check.reason;
}

} // namespace

bool downloadAndStartUpdater(TDSDM& dm, Platform& platform, Messages& messages,
                             const UpdaterProgress& progress, const QByteArray& publisherKey)
{
    if (!IsInternetAvailable(platform)) {
        messages.info(QStringLiteral("โปรตตรวจสอบ Internet ! "));
        return false;
    }
    // Yes replaces the program with a newer build at start-up, before anything is entered.
    if (!messages.askYesNo(QStringLiteral("Please confirm Download New Version and install  ?"),
                           Messages::Answer::Yes))
        return false;
    const QString address = readUpdaterAddress(dm, QFileInfo(platform.executablePath()).fileName());
    if (isBlank(address))
        throw Error(QStringLiteral("Invalid Upgrade URL"));
    // Never a name relative to the working folder, which the shell would then search for.
    const QString target = updaterPath(platform);
    if (target.isEmpty())
        throw Error(QStringLiteral("temporary folder not found"));
    logNote(QStringLiteral("update"),
            QStringLiteral("downloading %1 to %2")
                .arg(shownAddress(address), QDir::toNativeSeparators(target)));
    // The file as checked, held open until the updater has started from it: nothing can change
    // it in between.
    std::unique_ptr<HeldFile> held;
    // What is not started is not left in the folder either.
    const auto discard = [&held, &target] {
        held.reset();
        QFile::remove(target);
    };
    UpdateSignature::Check check{UpdateSignature::Verdict::Verified, QString(), 0};
    try {
        const BusyScope busy;
        Downloader IdHTTP1;
        IdHTTP1.setMaxBytes(UpdaterMaxBytes);
        QObject::connect(&IdHTTP1, &Downloader::workBegin, progress.begin);
        QObject::connect(&IdHTTP1, &Downloader::work, progress.work);
        downloadInto(IdHTTP1, address, target);
        held = std::make_unique<HeldFile>(target);
        if (!held->isOpen())
            throw Error(QStringLiteral("Cannot read the update file %1: %2")
                            .arg(QDir::toNativeSeparators(target), held->errorString()));
        logNote(QStringLiteral("update"),
                QStringLiteral("%1 bytes saved").arg(QFileInfo(target).size()));
        if (publisherKey.isEmpty()) {
            logNote(QStringLiteral("update"),
                    QStringLiteral("not verified: this build was made without a publisher key"));
        } else {
            check = checkUpdater(address, *held, publisherKey);
            logNote(QStringLiteral("update"),
                    check.verdict == UpdateSignature::Verdict::Verified
                        ? QStringLiteral("build %1 verified with this build's publisher key")
                              .arg(check.build)
                    : check.verdict == UpdateSignature::Verdict::NotNewer
                        ? QStringLiteral("refused: ") + check.reason
                        : QStringLiteral("refused, not verified: ") + check.reason);
        }
    } catch (const Error& e) {
        discard();
        throw Error(QStringLiteral("ดาวน์โหลดโปรแกรมรุ่นใหม่ไม่สำเร็จ กรุณาปิดโปรแกรมแล้วเปิดใหม่ "
                                   "หรือแจ้งผู้ดูแลระบบ\n") +
                    e.text());
    }
    if (check.verdict != UpdateSignature::Verdict::Verified) {
        discard();
        messages.error(refusalText(check));
        return false;
    }
    // An updater that cannot be started is reported and the old build goes on working: closing
    // now would only bring the nurse back to the same offer at the next start.
    if (!RunProgram(platform, QStringLiteral("open"), target, updaterParameters(platform),
                    ShowMode::Normal, QString())) {
        discard();
        messages.error(QStringLiteral("เปิดโปรแกรมปรับปรุงรุ่นไม่ได้ แจ้งผู้ดูแลระบบ\r") + target);
        return false;
    }
    logNote(QStringLiteral("update"), QStringLiteral("updater started; the program closes"));
    return true;
}

void removeLeftUpdater(Platform& platform)
{
    const QString path = updaterPath(platform);
    if (path.isEmpty() || !QFileInfo::exists(path))
        return;
    // Still running (a setup program that has not ended yet), it stays until the next start.
    if (QFile::remove(path))
        logNote(QStringLiteral("update"),
                QStringLiteral("the updater left in %1 was removed")
                    .arg(QDir::toNativeSeparators(path)));
}

UpdaterProgress progressOn(QProgressBar& bar)
{
    const auto low32 = [](qint64 count) { return static_cast<int>(static_cast<quint32>(count)); };
    return UpdaterProgress{[&bar, low32](WorkMode mode, qint64 count) {
                               if (mode != WorkMode::Read)
                                   return;
                               bar.setMaximum(low32(count));
                               bar.setValue(0);
                           },
                           [&bar, low32](WorkMode mode, qint64 count) {
                               if (mode == WorkMode::Read)
                                   bar.setValue(low32(count));
                           }};
}

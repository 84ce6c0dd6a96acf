#include "app/SelfUpdate.h"

#include "app/UpdateSignature.h"
#include "base/BusyScope.h"
#include "base/DailyLog.h"
#include "base/Error.h"
#include "base/Messages.h"
#include "base/Platform.h"
#include "db/TDSDM.h"
#include "his/HostUtils.h"
#include "his/VersionCheck.h"

#include <QDir>
#include <QFileInfo>
#include <QProgressBar>
#include <QSaveFile>
#include <QUrl>
#include <algorithm>

namespace {

const char* const UpdaterFileName = "Quorbel_for_HOSxP_update.exe";

// Blanks and control characters only (or nothing at all).
bool isBlank(const QString& text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() <= ' '; });
}

// Replaces the file in one step, so no half-written updater is ever left to start.
void writeWholeFile(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw Error(QStringLiteral("Cannot write the update file %1: %2")
                        .arg(QDir::toNativeSeparators(path), file.errorString()));
}

// A signature file is 64 bytes; anything much larger is not one, and is not held.
constexpr qint64 SignatureMaxBytes = 4096;

// The signature's address: ".sig" after the path of the updater's address, so a query or a
// fragment stays where it was.
QString signatureAddressOf(const QString& address)
{
    QUrl url(address.trimmed());
    url.setPath(UpdateSignature::signatureAddress(url.path()));
    return url.toString();
}

// Empty when the updater is the publisher's; otherwise which check failed.
QString signatureFailure(const QString& address, const QByteArray& updater,
                         const QByteArray& publisherKey)
{
    QByteArray signature;
    try {
        Downloader download;
        download.setMaxBytes(SignatureMaxBytes);
        signature = download.get(signatureAddressOf(address));
    } catch (const Error& e) {
        return QStringLiteral("no signature file (%1)").arg(e.text());
    }
    return UpdateSignature::failure(publisherKey, updater, signature);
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
    const QString folder = GetTempFolder(platform);
    // Never a name relative to the working folder, which the shell would then search for.
    if (folder.isEmpty())
        throw Error(QStringLiteral("temporary folder not found"));
    const QString target = folder + QLatin1String(UpdaterFileName);
    logNote(QStringLiteral("update"),
            QStringLiteral("downloading %1 to %2")
                .arg(shownAddress(address), QDir::toNativeSeparators(target)));
    QString refusal; // which check the updater failed; empty when it passed them all
    try {
        const BusyScope busy;
        Downloader IdHTTP1;
        QObject::connect(&IdHTTP1, &Downloader::workBegin, progress.begin);
        QObject::connect(&IdHTTP1, &Downloader::work, progress.work);
        const QByteArray updater = IdHTTP1.get(address);
        if (publisherKey.isEmpty()) {
            logNote(QStringLiteral("update"),
                    QStringLiteral("not verified: this build was made without a publisher key"));
        } else {
            refusal = signatureFailure(address, updater, publisherKey);
            logNote(QStringLiteral("update"),
                    refusal.isEmpty()
                        ? QStringLiteral("signature verified with this build's publisher key")
                        : QStringLiteral("refused, not verified: ") + refusal);
        }
        // A program that is not the publisher's is not even left in the temporary folder.
        if (refusal.isEmpty()) {
            writeWholeFile(target, updater);
            logNote(QStringLiteral("update"), QStringLiteral("%1 bytes saved").arg(updater.size()));
        }
    } catch (const Error& e) {
        throw Error(QStringLiteral("ดาวน์โหลดโปรแกรมรุ่นใหม่ไม่สำเร็จ กรุณาปิดโปรแกรมแล้วเปิดใหม่ "
                                   "หรือแจ้งผู้ดูแลระบบ\n") +
                    e.text());
    }
    if (!refusal.isEmpty()) {
        messages.error(QStringLiteral("ตรวจสอบไม่ได้ว่าโปรแกรมรุ่นใหม่มาจากผู้พัฒนาจริง "
                                      "จึงไม่ได้ติดตั้ง กรุณาแจ้งเจ้าหน้าที่ IT\n"
                                      "The update was not verified: ") +
                       refusal);
        return false;
    }
    if (!QFileInfo::exists(target))
        return false;
    // An updater that cannot be started is reported and the old build goes on working: closing
    // now would only bring the nurse back to the same offer at the next start.
    if (!RunProgram(platform, QStringLiteral("open"), target, QString(), ShowMode::Normal,
                    QString())) {
        messages.error(QStringLiteral("เปิดโปรแกรมปรับปรุงรุ่นไม่ได้ แจ้งผู้ดูแลระบบ\r") + target);
        return false;
    }
    logNote(QStringLiteral("update"), QStringLiteral("updater started; the program closes"));
    return true;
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

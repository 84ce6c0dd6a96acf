#include "settings/InPlaceRewrite.h"

#include "base/DailyLog.h"
#include "base/FileOverwrite.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

const QByteArray keptMagic = "Korvalen kept settings 1\n";

struct Kept
{
    QString path;
    QByteArray before;
    QByteArray afterDigest; // SHA-256 of what is about to be written
};

QByteArray digestOf(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

std::optional<QByteArray> readAll(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes;
}

QByteArray encodeKept(const Kept& kept)
{
    QByteArray body;
    QDataStream out(&body, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_0);
    out << kept.path.toUtf8() << kept.before << kept.afterDigest;
    body.prepend(keptMagic);
    return body + digestOf(body);
}

// Nothing when the bytes are not a whole record: a power cut while they were written leaves the
// settings file untouched, since it is rewritten only once they are on the disk.
std::optional<Kept> decodeKept(const QByteArray& bytes)
{
    const qsizetype digestSize = 32;
    if (bytes.size() < keptMagic.size() + digestSize || !bytes.startsWith(keptMagic))
        return std::nullopt;
    const QByteArray body = bytes.left(bytes.size() - digestSize);
    if (digestOf(body) != bytes.right(digestSize))
        return std::nullopt;
    Kept kept;
    QByteArray path;
    QDataStream in(body.mid(keptMagic.size()));
    in.setVersion(QDataStream::Qt_6_0);
    in >> path >> kept.before >> kept.afterDigest;
    if (in.status() != QDataStream::Ok)
        return std::nullopt;
    kept.path = QString::fromUtf8(path);
    return kept;
}

QString canonical(const QString& path)
{
    return QFileInfo(path).absoluteFilePath();
}

} // namespace

QString keptRewritePath(const QString& path)
{
    const QByteArray name =
        QCryptographicHash::hash(canonical(path).toUtf8(), QCryptographicHash::Sha256).toHex();
    // One folder for the program and the settings tool, whatever each calls itself.
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
        .filePath(QStringLiteral("Korvalen/kept/") + QString::fromLatin1(name.left(32)) +
                  QStringLiteral(".rewrite"));
}

bool keepBeforeRewrite(const QString& path, const QByteArray& before, const QByteArray& after)
{
    const QString keptPath = keptRewritePath(path);
    if (!QDir().mkpath(QFileInfo(keptPath).absolutePath()))
        return false;
    const QByteArray record = encodeKept({canonical(path), before, digestOf(after)});
    if (overwriteFile(keptPath, record, IfMissing::Create) && readAll(keptPath) == record)
        return true;
    QFile::remove(keptPath);
    return false;
}

bool rewriteInPlace(const QString& path, const QByteArray& content)
{
    if (!QFileInfo(path).isFile())
        return false;
    const std::optional<QByteArray> old = readAll(path);
    if (!old || !keepBeforeRewrite(path, *old, content))
        return false;
    const auto holds = [&path](const QByteArray& bytes) { return readAll(path) == bytes; };
    const bool rewritten = overwriteFile(path, content) && holds(content);
    // The old bytes fit where they were; written through a fresh handle, nothing of the failed
    // write comes with them.
    if (!rewritten && !holds(*old))
        overwriteFile(path, *old);
    // Kept until the file is whole again, so that the next read still puts back what this
    // could not.
    if (holds(rewritten ? content : *old))
        QFile::remove(keptRewritePath(path));
    return rewritten;
}

void finishCutRewrite(const QString& path)
{
    const QString keptPath = keptRewritePath(path);
    if (!QFileInfo::exists(keptPath))
        return;
    const std::optional<QByteArray> record = readAll(keptPath);
    const std::optional<Kept> kept = record ? decodeKept(*record) : std::nullopt;
    if (kept && kept->path != canonical(path))
        return; // another file's, under the same name
    const std::optional<QByteArray> now = readAll(path);
    if (!now)
        return; // unreadable for now: the kept bytes wait for a read that can check
    if (kept && *now != kept->before && digestOf(*now) != kept->afterDigest) {
        if (!overwriteFile(path, kept->before) || readAll(path) != kept->before) {
            logNote(QStringLiteral("settings"),
                    QStringLiteral("%1 was cut off while being rewritten and could not be put "
                                   "back; its old bytes are kept in %2")
                        .arg(QDir::toNativeSeparators(path), QDir::toNativeSeparators(keptPath)));
            return;
        }
        logNote(QStringLiteral("settings"),
                QStringLiteral("%1 was cut off while being rewritten; its old bytes were put back")
                    .arg(QDir::toNativeSeparators(path)));
    }
    QFile::remove(keptPath);
}

#include "DataFolder.h"

#include <QDir>
#include <QFileInfo>

QString UserDataFolder()
{
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    if (base.isEmpty() || QFileInfo(base).isRelative())
        base = QDir::home().filePath(QStringLiteral(".local/share"));
    return QDir::cleanPath(QDir(base).filePath(QStringLiteral("tarvik")));
}

QString ResolveUserDataPath(const QString &path)
{
    if (path.isEmpty() || !QFileInfo(path).isRelative())
        return path;
    // A connection file written by a Windows tool separates its folders with backslashes; taken as part of a name,
    // "data\tarvik.db" would be a second database beside the real one.
    QString relative = path;
    relative.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return QDir::cleanPath(QDir(UserDataFolder()).filePath(relative));
}

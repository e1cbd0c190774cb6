/*
 * Decides where report templates are read from and saved to, preferring the operator's folder over
 * the shipped one, and keeps the shipped folder's name in one process-wide string.
 */
#include "FR_TemplateFiles.h"

#include "DataFolder.h"

#include <QDir>
#include <QFileInfo>

namespace {

QString withSlash(const QString &folder)
{
    return folder.endsWith(u'/') ? folder : folder + u'/';
}

QString &shippedFolder()
{
    static QString folder;
    return folder;
}

} // namespace

QString UserTemplateFolder()
{
    return UserDataFolder() + QStringLiteral("/fr_forms/");
}

QString FindTemplateFile(const QString &shippedFolder, const QString &name)
{
    const QString own = UserTemplateFolder() + name;
    if (QFileInfo(own).isFile())
        return own;
    return shippedFolder.isEmpty() ? name : withSlash(shippedFolder) + name;
}

QString TemplateSaveFile(const QString &shippedFolder, const QString &path)
{
    if (shippedFolder.isEmpty())
        return path;
    const QString folder = withSlash(QDir::cleanPath(QFileInfo(shippedFolder).absoluteFilePath()));
    const QString file = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    // Both paths are compared absolute and cleaned: with a shipped folder forms, the file
    // forms/uh/Receipt.frf is saved as uh/Receipt.frf under UserTemplateFolder().
    if (!file.startsWith(folder))
        return path;
    return UserTemplateFolder() + file.mid(folder.size());
}

QString ShippedTemplateFolder()
{
    return shippedFolder();
}

void SetShippedTemplateFolder(const QString &folder)
{
    shippedFolder() = folder;
}

#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

namespace tarvik::test {

// The user's data folder of one test: XDG_DATA_HOME names a fresh folder while the scope lives, so that what a
// test keeps there (report templates an operator saved, connection files) is seen by that test alone.
class UserDataFolderScope
{
public:
    UserDataFolderScope()
        : m_saved(qgetenv("XDG_DATA_HOME"))
    {
        qputenv("XDG_DATA_HOME", m_dir.path().toLocal8Bit());
    }
    ~UserDataFolderScope() { qputenv("XDG_DATA_HOME", m_saved); }
    UserDataFolderScope(const UserDataFolderScope &) = delete;
    UserDataFolderScope &operator=(const UserDataFolderScope &) = delete;

    // The folder XDG_DATA_HOME names.
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    QByteArray m_saved;
};

} // namespace tarvik::test

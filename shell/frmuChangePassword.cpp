/*
 * A modal dialog asks for the current password, a new one and its confirmation, and hands the new
 * one back to the caller. The apply button checks the fields in order and stops at the first
 * failure, showing an error and focusing a field; it accepts only when every check passes. When
 * the Enter-to-Tab setting is on, Enter in any of the three fields moves the focus on.
 * ExecuteChangePassword runs the dialog and writes its output only on acceptance.
 */
#include "frmuChangePassword.h"

#include "Formats.h"
#include "Services.h"
#include "uCommon.h"
#include "uSettings.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TfrmChangePassword::TfrmChangePassword(const QString &currentPassword, QWidget *parent)
    : QDialog(parent)
    , m_currentPassword(currentPassword)
{
    setObjectName(QStringLiteral("frmChangePassword"));
    setWindowTitle(QStringLiteral("Смена пароля доступа.."));
    setProperty("HelpContext", 4300);

    // Each edit gets a Tag from 1 to 3 and this dialog as its event filter; eventFilter needs both
    // to recognise the three fields.
    const auto edit = [this](const char *name, int tag, bool masked) {
        auto *e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        e->setProperty("Tag", tag);
        if (masked)
            e->setEchoMode(QLineEdit::Password);
        e->installEventFilter(this);
        return e;
    };
    edUserNameOldPassword = edit("edUserNameOldPassword", 1, false);
    edNewPassword = edit("edNewPassword", 2, true);
    edConfirmPassword = edit("edConfirmPassword", 3, true);
    btnApply = new QPushButton(QStringLiteral("Готово"), this);
    btnApply->setObjectName(QStringLiteral("btnApply"));
    btnCancel = new QPushButton(QStringLiteral("Отмена"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    connect(btnApply, &QPushButton::clicked, this, [this] { btnApplyClick(); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    lblOldPassword = new QLabel(QStringLiteral("Прежний пароль:"), this);
    auto *fields = new QFormLayout;
    fields->addRow(lblOldPassword, edUserNameOldPassword);
    fields->addRow(QStringLiteral("Новый пароль:"), edNewPassword);
    fields->addRow(QStringLiteral("Подтверждение:"), edConfirmPassword);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnApply);
    buttons->addWidget(btnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addLayout(buttons);
}

void TfrmChangePassword::btnApplyClick()
{
    // Both sides are upper-cased, so "abc" typed matches a stored "ABC"; the confirmation check
    // below keeps letter case.
    if (TextToUpper(edUserNameOldPassword->text()) != TextToUpper(m_currentPassword)) {
        Services::messages()->error(QStringLiteral("Текущий пароль не соответствует введенному"));
        // Focus is moved only to an enabled field, since a disabled one cannot take it.
        if (edUserNameOldPassword->isEnabled())
            edUserNameOldPassword->setFocus();
        return;
    }
    // The server takes an empty password for none: the user could not log on again.
    if (edNewPassword->text().isEmpty()) {
        Services::messages()->error(QStringLiteral("Не введен новый пароль"));
        edNewPassword->setFocus();
        return;
    }
    if (CompareTextCaseSensitive(edNewPassword->text(), edConfirmPassword->text()) != 0) {
        Services::messages()->error(QStringLiteral("Новый пароль не подтвержден"));
        // On a mismatch the focus returns to the new-password field, not the confirmation.
        edNewPassword->setFocus();
        return;
    }
    accept();
}

bool TfrmChangePassword::eventFilter(QObject *watched, QEvent *event)
{
    // The setting is read at each key press, so a change to it applies while the dialog is open.
    if (event->type() == QEvent::KeyPress && AppSettings().enterToTab) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // An object without the Tag property reads 0 and falls outside 1 to 3, so its keys get the
        // default handling.
        const int tag = watched->property("Tag").toInt();
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && tag >= 1 && tag <= 3) {
            focusNextChild();
            // Returning true consumes the Enter, so the dialog never sees it and it does not press
            // a button.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

bool ExecuteChangePassword(const QString &currentPassword, QString &newPassword)
{
    // The keyboard layout is switched before the dialog opens and is not restored here.
    SetKeyboardLanguage(QStringLiteral("EN"));
    TfrmChangePassword dialog(currentPassword);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // On Cancel the function returns before this line, so newPassword keeps its old value.
    newPassword = dialog.edNewPassword->text();
    return true;
}

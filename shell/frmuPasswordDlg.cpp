/*
 * Builds and runs the login dialog, and a second masked prompt for the schema owner's password.
 * ExecuteLoginDialog creates a TfrmPasswordDlg on its own stack and publishes it through
 * frmPasswordDlg while it runs. It fills the fields from the caller's values and copies them back
 * only when the user presses Ok. The dialog translates itself each time it is shown, but only when
 * a main window exists to supply the dictionary files. Both entry points switch the keyboard
 * layout to English before their dialog appears.
 */
#include "frmuPasswordDlg.h"

#include "Kyv_Translator.h"
#include "dmuRDM.h"
#include "frmuMain.h"
#include "uCommon.h"

#include <QApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

// Points at the dialog only while ExecuteLoginDialog is running, and is null at every other time.
TfrmPasswordDlg *frmPasswordDlg = nullptr;

TfrmPasswordDlg::TfrmPasswordDlg(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmPasswordDlg"));
    setWindowTitle(QStringLiteral("Login to database"));
    // Kept as a dynamic property, so the help number is read by the property's name rather than
    // through a member.
    setProperty("HelpContext", 4100);

    edUserName = new QLineEdit(this);
    edUserName->setObjectName(QStringLiteral("edUserName"));
    edUserName->setToolTip(QStringLiteral("Input user name (default: VMDEMO)"));
    edUserPassword = new QLineEdit(this);
    edUserPassword->setObjectName(QStringLiteral("edUserPassword"));
    edUserPassword->setEchoMode(QLineEdit::Password);
    edUserPassword->setToolTip(QStringLiteral("Input password (default: wisp)"));
    cbxDatabase = new QComboBox(this);
    cbxDatabase->setObjectName(QStringLiteral("cbxDatabase"));
    cbxDatabase->setToolTip(QStringLiteral("Select database connection (default: DEMO)"));

    btnOk = new QPushButton(QStringLiteral("Ok"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    // As the default button, Ok is pressed by Enter from any of the three fields.
    btnOk->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto *fields = new QFormLayout;
    // Each label is owned by the dialog and gets a fixed object name, so it can be found by that
    // name like the edits.
    const auto label = [this](const char *name, const QString &text) {
        auto *l = new QLabel(text, this);
        l->setObjectName(QString::fromLatin1(name));
        return l;
    };
    fields->addRow(label("lblUserName", QStringLiteral("User")), edUserName);
    fields->addRow(label("lblUserPassword", QStringLiteral("Password")), edUserPassword);
    fields->addRow(label("lblDatabase", QStringLiteral("Database")), cbxDatabase);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addLayout(buttons);
    setMinimumWidth(320);

    Translator = new TKyv_Translator(this);
    // The connection names are the user's, not texts of the design.
    Translator->SetIgnoreList({ QStringLiteral("cbxDatabase") });
}

void TfrmPasswordDlg::showEvent(QShowEvent *event)
{
    // The base handler runs first. Without a main window there is no dictionary, so the dialog
    // keeps the texts it was built with.
    QDialog::showEvent(event);
    if (!frmMain)
        return;
    Translator->SetDictionaryFileName(frmMain->DictionaryFileName());
    Translator->TranslateForm(this, true, frmMain->BaseDictionaryFileName());
}

bool ExecuteLoginDialog(QString &userName, QString &password, QString &database, const QStringList &choices)
{
    SetKeyboardLanguage(QStringLiteral("EN"));
    TfrmPasswordDlg dialog;
    // The global is set only after construction. ClearGlobal is declared after the dialog, so it
    // is destroyed first on every way out, including an exception from exec, and the global is
    // cleared before the dialog it points at goes away.
    frmPasswordDlg = &dialog;
    struct ClearGlobal
    {
        ~ClearGlobal() { frmPasswordDlg = nullptr; }
    } clearGlobal;

    dialog.edUserName->setText(userName);
    dialog.edUserPassword->setText(password);
    dialog.cbxDatabase->addItems(choices);
    // A database not in the list falls back to the first choice. For example, choices {"A","B"}
    // with database "C" give "A" at index 0. With no choices, value(0) is empty, indexOf gives -1
    // and the combo has no selection.
    const QString shown = choices.contains(database) ? database : choices.value(0);
    dialog.cbxDatabase->setCurrentIndex(choices.indexOf(shown));
    // With one choice or none there is nothing to pick. The combo is disabled and its field is
    // painted in the button colour, so it reads as fixed.
    if (choices.size() <= 1) {
        dialog.cbxDatabase->setEnabled(false);
        QPalette palette = dialog.cbxDatabase->palette();
        palette.setColor(QPalette::Base, palette.color(QPalette::Button));
        dialog.cbxDatabase->setPalette(palette);
    }
    // A known user name sends the cursor straight to the password, so a returning user types only
    // that.
    if (!userName.isEmpty())
        dialog.edUserPassword->setFocus();
    else
        dialog.edUserName->setFocus();

    // On Cancel or close, the three reference arguments keep the values they came in with.
    if (dialog.exec() != QDialog::Accepted)
        return false;
    userName = dialog.edUserName->text();
    password = dialog.edUserPassword->text();
    // This is the empty string when the list was empty.
    database = dialog.cbxDatabase->currentText();
    return true;
}

bool ExecuteOwnerPasswordDialog(QString &password)
{
    SetKeyboardLanguage(QStringLiteral("EN"));
    // Parented to the active window so it opens over it. When no window is active, the parent is
    // null and the dialog is top-level.
    QInputDialog dialog(QApplication::activeWindow());
    dialog.setObjectName(QStringLiteral("dlgOwnerPassword"));
    dialog.setWindowTitle(QStringLiteral("Обновление структуры БД"));
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setTextEchoMode(QLineEdit::Password);
    // The schema owner's name comes from TDMR::SchemaOwner and is read as Latin-1.
    dialog.setLabelText(QStringLiteral("Пароль владельца схемы %1:").arg(QLatin1String(TDMR::SchemaOwner)));
    dialog.setOkButtonText(QStringLiteral("ОК"));
    dialog.setCancelButtonText(QStringLiteral("Отмена"));
    if (dialog.exec() != QDialog::Accepted)
        return false;
    password = dialog.textValue();
    return true;
}

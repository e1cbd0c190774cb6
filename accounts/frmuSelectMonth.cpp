/*
 * A modal month-and-year picker and the call that runs it. executeSelectMonth creates the dialog
 * on demand and keeps it in the global frmSelectMonth while it is open. It shows the given date's
 * month, or today's month when the date is not given. On acceptance it writes the first day of the
 * chosen month back into the caller's date. A unique_ptr deletes the dialog on every return path,
 * and a local guard resets the global pointer first.
 */
#include "frmuSelectMonth.h"

#include "Periods.h"
#include "Services.h"
#include "uDialogButtons.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <memory>

TfrmSelectMonth *frmSelectMonth = nullptr;

TfrmSelectMonth::TfrmSelectMonth(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmSelectMonth"));
    setWindowTitle(QStringLiteral("Выбор месяца"));

    cbMonth = new QComboBox;
    cbMonth->setObjectName(QStringLiteral("cbMonth"));
    cbMonth->addItems({ QStringLiteral("Январь"), QStringLiteral("Февраль"), QStringLiteral("Март"),
        QStringLiteral("Апрель"), QStringLiteral("Май"), QStringLiteral("Июнь"), QStringLiteral("Июль"),
        QStringLiteral("Август"), QStringLiteral("Сентябрь"), QStringLiteral("Октябрь"), QStringLiteral("Ноябрь"),
        QStringLiteral("Декабрь") });
    seYear = new QSpinBox;
    seYear->setObjectName(QStringLiteral("seYear"));
    // QSpinBox clamps out-of-range values, so SetDate with a date in 1985 shows 1990 and a later
    // Ok yields a 1990 month.
    seYear->setRange(1990, 2200);

    auto *row = new QHBoxLayout;
    row->addWidget(cbMonth, 1);
    row->addWidget(seYear);

    QDialogButtonBox *buttons = ReadyCancelButtons(btnOk, btnCancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(buttons);
}

void TfrmSelectMonth::SetDate(const QDate &date)
{
    cbMonth->setCurrentIndex(date.month() - 1);
    seYear->setValue(date.year());
}

QDate TfrmSelectMonth::SelectedMonth() const
{
    // Day 1 exists in every month, so the result is valid only when a combo item is chosen.
    return QDate(seYear->value(), cbMonth->currentIndex() + 1, 1);
}

bool executeSelectMonth(QDate &date)
{
    if (!frmSelectMonth)
        frmSelectMonth = new TfrmSelectMonth;
    // The dialog is deleted when this scope ends. clearInstance is declared later and so is
    // destroyed first, which nulls the global before the object is freed.
    const std::unique_ptr<TfrmSelectMonth> dialog(frmSelectMonth);
    struct ClearInstance
    {
        ~ClearInstance() { frmSelectMonth = nullptr; }
    } clearInstance;

    // After a report of the whole period the shared period starts at the zero date, whose month is no choice.
    dialog->SetDate(GivenDate(date) ? date : Services::clock()->today());
    if (dialog->exec() != QDialog::Accepted)
        return false;
    const QDate chosen = dialog->SelectedMonth();
    // Covers the case where no month is chosen (index -1 gives month 0).
    if (!chosen.isValid())
        return false;
    date = chosen;
    return true;
}

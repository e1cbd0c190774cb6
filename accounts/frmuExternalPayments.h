#pragma once

#include "uRegisterImport.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QAction;
class QPlainTextEdit;
class TClientDataSet;
class TDataSource;
class TKyv_DBGridEh;

// "Внешние платежи": reads one payment register of a bank, the post or the settlement system into a list of
// documents and their payments, shows which accounts match no customer and what the user is to look at (sums
// that differ from their payments, payments of nothing or less, far dates), and stores the documents with their
// payments. A register that could not be read or shown whole is not stored, one with anything to look at is
// stored only when the user says so, a register already stored (under any file name) is stored again only when
// the user says so, and one stored in part offers to store the documents it still lacks.
class TfrmExternalPayments : public QWidget
{
    Q_OBJECT
public:
    explicit TfrmExternalPayments(QWidget *parent = nullptr);
    ~TfrmExternalPayments() override;

    QAction *actLoadFromFile = nullptr;
    QAction *actLoadFromDBF = nullptr;
    QAction *actAddPayments = nullptr;
    QAction *actClose = nullptr;
    TClientDataSet *cdsPayDoc = nullptr;
    TClientDataSet *cdsPayment = nullptr;
    TKyv_DBGridEh *dbgPayDoc = nullptr;
    TKyv_DBGridEh *dbgPayment = nullptr;
    QPlainTextEdit *memErrors = nullptr;

    // The register as read, which storing writes.
    const TPaymentRegister &Register() const { return m_register; }

    static QString PlacementKey();

protected:
    bool event(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void CreateActions();
    void CreateDataSets();
    void CreateGrids();
    void actLoadFromFileExecute();
    void actLoadFromDBFExecute();
    void actAddPaymentsExecute();
    // Reads with `read`, then matches the accounts and shows the lists; a failure anywhere is shown, naming the
    // file, and leaves nothing to store.
    // `prepare` runs first on this thread; `read` fills m_register and, when `readCustomersBeside`, does so on a
    // worker while this thread reads the customers to match (it must then touch no connection and no widget).
    void LoadRegister(const QString &shownName, const std::function<void()> &prepare,
        const std::function<void()> &read, bool readCustomersBeside = false);
    std::optional<TCustomerAccounts> ReadBeside(const std::function<void()> &read);
    // A reading ahead that has not begun (its connection still being opened) is given up: a register chosen at
    // once reads the customers itself rather than waiting for that opening too.
    void GiveUpReadingAheadNotBegun();
    // Fills the lists and the memo, and finds m_doubts (`doubtsFound` tells whether it got so far).
    // `customers`: those the payments left to be named (CustomerRow) were matched against.
    void ShowRegister(bool &doubtsFound, const TCustomerAccounts *customers);
    void ClearLists();
    void StorePlacement() const;
    void RestorePlacement();

    TDataSource *dsPayDoc = nullptr;
    TDataSource *dsPayment = nullptr;
    TPaymentRegister m_register;
    // Whether m_register was read as an ERIP file, which its documents' notice and the look-up for it stored before
    // follow, whatever the settings say by the time it is stored.
    bool m_eripRegister = false;
    // What the user is shown and asked about before storing (RegisterDoubts).
    QStringList m_doubts;
    int m_nextPaymentId = 0;
    // The customers a long register is matched against, read while the user chooses its file.
    std::unique_ptr<TCustomersReadAhead> m_customersAhead;
    // One given up: its thread may still be opening the connection it will not use, and is waited for later.
    std::unique_ptr<TCustomersReadAhead> m_customersGivenUp;
};

void RegisterExternalPaymentsForms();

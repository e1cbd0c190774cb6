#pragma once

#include "ClosedMonthsAnswer.h"
#include "Kyv_db.h"
#include "uPayDoc.h"

#include <QDate>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>

class TDM;
class TDataSource;

// The datasets of the payment documents window and the rules they keep whatever control edits them: the
// documents of the shared period with their commission, the payments of the current document, the payers, the
// payment kinds and the channels. A new document or payment gets its defaults here, a document dated outside
// the period widens it before the post, and every posted or deleted payment is stored together with its
// customer's queue row.
class TPayDocData : public QObject
{
    Q_OBJECT
public:
    explicit TPayDocData(TDM *dm, QObject *parent = nullptr);
    ~TPayDocData() override;

    TKyv_ClientDataSet *cdsPayDoc() const { return m_payDoc.get(); }
    TKyv_ClientDataSet *cdsPayDocPayment() const { return m_payment.get(); }
    TKyv_ADODataSet *odsPayDocPaymCustInfo() const { return m_payers.get(); }
    TKyv_ADODataSet *odsPayDocPaymType() const { return m_kinds.get(); }
    TKyv_ADODataSet *odsPayDocSourceLookUp() const { return m_sources.get(); }
    TDataSource *dsPayDoc() const { return m_dsPayDoc.get(); }
    TDataSource *dsPayDocPayment() const { return m_dsPayment.get(); }
    TDataSource *dsPayers() const { return m_dsPayers.get(); }
    TDataSource *dsKinds() const { return m_dsKinds.get(); }
    TDataSource *dsSources() const { return m_dsSources.get(); }

    // (Re)opens the documents over the shared period, filtered by the channel when `channelId` is set.
    void OpenDocuments();
    void ApplyChannelFilter(bool on, const QVariant &channelId);
    // Deletes the current document, which must hold no payment once counted again in the deletion's own
    // transaction (another workplace may have stored one since), and reads the list again; false with the reason in
    // `refusal` when it was kept.
    bool DeleteDocument(QString &refusal);
    // Opens the payments of the current document (and the payers and kinds for entering them).
    void OpenPayments();
    void OpenPayerLists();
    void ClosePayments();
    void CloseAll();

    // The day's default sum of a new payment, read from the work date.
    void ReadDefaultSum();
    TPaymentDefaults &Defaults() { return m_defaults; }

    // What the operator answered about the closed months the payment about to be posted or deleted recalculates: the
    // window asks before it posts, and the store checks the answer again with the open month it reads in its own
    // transaction (RequireClosedMonthsAnswered), once. Without one the store checks nothing of it.
    std::optional<TClosedMonthsAnswer> ClosedMonthsAnswer;

    // Whether a payment was posted or deleted since the flag was last cleared, and whether the period widened.
    bool PaymentsChanged = false;
    bool PeriodWidened = false;
    // The caption of the period the documents were last read for (or are to be read for, once widened): the shared
    // period moves with other windows' period buttons meanwhile.
    QString PeriodText() const;

    // The work date as a day (today when the filter record holds none).
    QDateTime WorkDay() const;

private:
    void CreateDocuments();
    void CreatePayments();
    void CreateLists();
    void DocumentNewRecord();
    void DocumentBeforePost();
    // In the transaction that stores the document, begun here: its source, when new or changed, as it is stored now.
    void HoldChosenPaySource();
    void DocumentCalcFields();
    void PaymentNewRecord();
    void PaymentBeforePost();
    void PaymentAfterPost();
    void PaymentBeforeDelete();
    void PaymentAfterDelete();
    // Applies the payment list's change to the payment `paymentId` with its customers' queue rows in one
    // transaction: the customer and the day the payment held before the change and the ones it holds after it, as
    // stored, since another workplace may have moved it after the window read it. False when either was refused
    // (nothing is stored then).
    bool StorePaymentChange(const QVariant &paymentId);
    // Gives the new row at the cursor of `rows` a key taken inside the transaction that stores it (RetakeNewRowKey).
    void RetakeNewKey(TKyv_ClientDataSet *rows, const char *keyField, const QString &table);
    void SetPeriodParams();
    QString m_periodText;

    TDM *m_dm;
    std::unique_ptr<TKyv_ClientDataSet> m_payDoc, m_payment;
    std::unique_ptr<TKyv_ADODataSet> m_payers, m_kinds, m_sources;
    std::unique_ptr<TDataSource> m_dsPayDoc, m_dsPayment, m_dsPayers, m_dsKinds, m_dsSources;
    TPaymentDefaults m_defaults;
    // The payment being deleted, whose customer is queued once the delete is applied.
    QVariant m_deletedPayment;
    // While a new row's key is put right, posting it stores nothing of its own.
    bool m_retakingKey = false;
};

#pragma once

#include "frmuGuide.h"
#include "uSmartCards.h"

class QComboBox;
class TKyv_ADODataSet;

// The operator's smart cards: the list with each card's provider and customer, the card's number and provider,
// activation and deactivation on the CAS server, batch registration and a filter by activity. Mode 2 picks
// among cards that belong to no customer.
class TfrmSmartCards : public TfrmGuide
{
    Q_OBJECT
public:
    explicit TfrmSmartCards(QWidget *parent = nullptr);

    TKyv_ClientDataSet *cdsSmartCard = nullptr;
    TKyv_ADODataSet *odsProviderLookup = nullptr;
    TDBEditEh *edtCardNo = nullptr;
    TDBLookupComboboxEh *cbProvider = nullptr;
    QComboBox *cbCardState = nullptr;
    QAction *actApplyAndActivete = nullptr;
    QAction *actDeactivateSmartCard = nullptr;
    QAction *actActivateSmartCard = nullptr;
    QAction *acBatchCardsInsert = nullptr;
    QAction *actCardTypeFilter = nullptr;

    void checkBtns() override;
    void openDataSets() override;
    bool validateInput() override;
    void actMrOkExecute() override;
    bool searchRecord() override;
    void listDoubleClick() override;
    bool saveOnClose() override;
    void postCurrent() override;

    void actApplyAndActiveteExecute();
    void actDeactivateSmartCardExecute();
    void actActivateSmartCardExecute();
    void acBatchCardsInsertExecute();
    void actCardTypeFilterExecute();

protected:
    void newRecord(TDataSet *ds) override;
    void done(int result) override;

private:
    // The list's filter: cards without a customer in mode 2, the chosen activity while the filter is on.
    void applyFilter();
    bool currentActive() const;
    bool currentHasCustomer() const;
    QString providerValue(const char *field) const;
    // Sets the card's activity, stores it and reads the list again on the same card; false when the card's number
    // was refused.
    bool storeActivity(int active);
    // A new or renumbered card's number looked for again in the transaction that is to store it, begun here: false,
    // the transaction ended and the card refused as validateInput refuses it, when another workplace stored the
    // number since.
    bool numberStillFree();
    void refuseTakenNumber(const QString &number);
    // Whether another card than the one being inserted or renumbered has the number.
    bool numberTaken(const QString &number);
    // Posts the card in the transaction numberStillFree began, which the post's store ends.
    void postChecked();
    bool casReady();
    // False, told and the provider focused, when the card has no provider to be activated for.
    bool providerChosen();
    // False, told and the list read again, when the card shown is stored no longer.
    bool cardStillStored();
    // Asks the CAS server to activate or block the card as it stands, stored or not.
    TCardCasReply ask(bool activate);

    bool m_okLatched = false;
    bool m_waitingForCas = false;
};

extern TfrmSmartCards *frmSmartCards;

// Modes 0 browse, 1 pick, 2 pick among cards without a customer.
bool executeSmartCardsGuide(const QVariant &initKey, int mode, QVariant &outKey);

// The main-menu commands and the pickers ("pickSmartCard", "pickDTVProvider") of the smart-card guides.
void RegisterSmartCardGuides();

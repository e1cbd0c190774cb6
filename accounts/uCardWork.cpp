/*
 * Gives the card's actions short ways to reach the customer module's datasets and the data
 * modules' counts. It also holds a scope that keeps the hourglass, the main window's busy
 * animation and a frozen customer list until it is destroyed, and a scope that commits the
 * connection's work on destruction. The list refreshes put the list back on the customer it was
 * on. CustData, CustomerList and the count helpers answer null, 0 or true when their data module
 * is absent.
 */
#include "uCardWork.h"

#include "Kyv_db.h"
#include "ScreenCursor.h"
#include "WindowMessages.h"
#include "dmuCust.h"
#include "dmuDM.h"
#include "dmuRDM.h"
#include "frmuMain.h"
#include "uSubscrActions.h"
#include "uWindowActions.h"

TKyv_ClientDataSet *CustData(const char *name)
{
    return custDM ? custDM->ClientDataSet(QString::fromLatin1(name)) : nullptr;
}

TKyv_ClientDataSet *CustomerList()
{
    return custDM ? custDM->cdsCustomer() : nullptr;
}

QVariant CustomerField(const char *field)
{
    return CustomerList()->FieldByName(QString::fromLatin1(field))->Value();
}

QDate DateOf(const QVariant &value)
{
    // Null and invalid variants both map to a default-constructed, invalid QDate, so callers test
    // the date's isValid() rather than the variant.
    return value.isNull() || !value.isValid() ? QDate() : value.toDate();
}

int CustomersWithAccount(const QString &accountNo)
{
    if (!DM)
        return 0;
    return DM->GetRecordsCount(QStringLiteral("Customer"), QStringLiteral("where ACCOUNT_NO = :ACCOUNT_NO"),
        { { QStringLiteral("ACCOUNT_NO"), accountNo } });
}

int CustomersInFlat(const QVariant &houseId, const QString &flatNo)
{
    if (!DM)
        return 0;
    // FLAT_NO is trimmed on the table side, so a stored flat with blanks around it still matches;
    // flatNo is compared as given.
    return DM->GetRecordsCount(QStringLiteral("Customer"),
        QStringLiteral("where HOUSE_ID = :HOUSE_ID and trim(FLAT_NO) = :FLAT_NO"),
        { { QStringLiteral("HOUSE_ID"), houseId }, { QStringLiteral("FLAT_NO"), flatNo } });
}

bool HouseInGuide(const QVariant &houseId)
{
    if (!DM)
        return true;
    return DM->IsReferenced(QStringLiteral("HOUSE_ID"), QStringLiteral("HOUSE"), houseId);
}

void PostPending(TKyv_ClientDataSet *ds)
{
    if (ds && (ds->State() == dsEdit || ds->State() == dsInsert))
        ds->Post();
}

struct TBusyScope::Cursor
{
    TScreenCursorScope scope { crHourGlass };
};

// The hourglass is set first, when m_cursor is built in the initializer list, and restored last,
// when the destructor deletes it after undoing the animation and the frozen list.
TBusyScope::TBusyScope(bool animate, bool freezeList)
    : m_cursor(new Cursor)
    , m_animate(animate)
    , m_list(freezeList ? CustomerList() : nullptr)
{
    if (m_list)
        m_list->DisableControls();
    if (m_animate)
        TellMainWindow(AMShowAnimate);
}

TBusyScope::~TBusyScope()
{
    if (m_animate)
        TellMainWindow(AMHideAnimate);
    if (m_list)
        m_list->EnableControls();
    delete m_cursor;
}

TCommitAtEnd::~TCommitAtEnd()
{
    if (DMR)
        DMR->CommitWork();
}

void RefreshCustomerList(const TCardView &view)
{
    if (view.refreshList) {
        view.refreshList();
        return;
    }
    TKyv_ClientDataSet *c = CustomerList();
    if (!c || !c->Active())
        return;
    // The current key is read before Close, since closing loses the current row; an empty list
    // gives a null key and no Locate is tried after reopening.
    const QVariant id = c->IsEmpty() ? QVariant() : CustomerField("CUSTOMER_ID");
    c->Close();
    c->Open();
    if (id.isValid() && !id.isNull())
        c->Locate(QStringLiteral("CUSTOMER_ID"), id);
}

void RereadCustomer(const TCardView &view)
{
    try {
        // RefreshRecord reads only the current row again; any std::exception it throws falls back
        // to reading the whole list through RefreshCustomerList.
        CustomerList()->RefreshRecord();
    } catch (const std::exception &) {
        RefreshCustomerList(view);
    }
}

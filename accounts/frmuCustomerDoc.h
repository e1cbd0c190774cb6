#pragma once

#include "uCustDialogs.h"

class QPushButton;
class TDataSource;
class TDBDateTimeEditEh;
class TDBEditEh;

// A document of the customer on the current row of custDM's cdsCustDoc: its name, date and where it lies.
class TfrmCustomerDoc : public TfrmCustRowDialog
{
    Q_OBJECT
public:
    explicit TfrmCustomerDoc(QWidget *parent = nullptr);

    // A document needs its date: one cleared is refused, the dialog kept open with what was typed.
    bool validateInput() override;

    TDataSource *dsCustDoc = nullptr;
    TDBEditEh *edDocName = nullptr;
    TDBDateTimeEditEh *edDocDate = nullptr;
    TDBEditEh *edDocUrl = nullptr;
};

// A new document of the current customer; true when it was stored with "Готово".
bool executeNewCustomerDoc();
// The current document; true when the change was stored with "Готово".
bool executeEditCustomerDoc();

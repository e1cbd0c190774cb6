#pragma once

#include <QString>
#include <QVariant>

class TADOConnection;

// The customer's smart card as the database holds it now, for a package to be authorised on it: its number and its
// provider's CAS code. Empty when the card is still given to the customer and active; otherwise why it cannot carry
// the package (deleted, taken from the customer or deactivated on another workplace). `held` inside a transaction on
// the server holds the card and its link until the transaction ends.
QString CustomerCardForPackage(TADOConnection &connection, const QVariant &customerId, const QVariant &cardId,
    QString &number, QString &casCode, bool held = false);

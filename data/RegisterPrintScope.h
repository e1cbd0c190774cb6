#pragma once

#include <QString>

// The fingerprint of its file that the register document stored next on this thread keeps while one of these lives
// there: TDMR::newPayDocWithPayments writes it in the document's own transaction, with its payments, so that no
// document is ever stored without it (a connection lost between two commits left one so). Scopes nest: the innermost
// serves.
class TRegisterPrintScope
{
public:
    explicit TRegisterPrintScope(const QString &print);
    ~TRegisterPrintScope();
    TRegisterPrintScope(const TRegisterPrintScope &) = delete;
    TRegisterPrintScope &operator=(const TRegisterPrintScope &) = delete;

    // The fingerprint of the scope serving this thread, or null.
    static const QString *current();

private:
    QString m_print;
    TRegisterPrintScope *m_outer;
};

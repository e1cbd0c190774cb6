#pragma once

#include "uRegisterImport.h"

#include <QtGlobal>

#include <optional>

class TADOConnection;

// What an embedded database's customers were read at: they are still what a reading would find while nothing of
// them has changed through this connection (its own notes, kept by temporary triggers that roll back with what
// they note) and nothing at all has been written to the file through any other connection or its structure
// changed. Invalid when that cannot be told.
struct TEmbeddedCustomersMark
{
    bool valid = false;
    qint64 changes = 0;
    qint64 dataVersion = 0;
    qint64 schemaVersion = 0;
};

// The customers kept from the last reading on this connection while they are still current; nothing otherwise,
// and then `mark` tells what a reading made now reads at (invalid: nothing is to be kept of it).
std::optional<TCustomerAccounts> KeptEmbeddedCustomers(TADOConnection &connection, TEmbeddedCustomersMark &mark);
// Keeps the customers read after `mark` was taken, for the next register.
void KeepEmbeddedCustomers(
    const TADOConnection &connection, const TEmbeddedCustomersMark &mark, const TCustomerAccounts &customers);
// The same for customers read on another thread after `mark` was taken on `connection`, in its opening `session`.
void KeepEmbeddedCustomers(const TADOConnection &connection, quint64 session, const TEmbeddedCustomersMark &mark,
    const TCustomerAccounts &customers);

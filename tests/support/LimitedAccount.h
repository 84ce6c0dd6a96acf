#pragma once
// A database account of the test database's own with fewer rights, as a HIS site gives a ward
// workstation; dropped again when the object goes.
#include "support/TestDatabase.h"

#include <functional>

class LimitedAccount
{
public:
    // databaseRights: granted on the whole database ("" for none); tableRights: what each table
    // gets ("ALL", "SELECT, INSERT", ...).
    LimitedAccount(TestDatabase& db, const QString& databaseRights,
                   const std::function<QString(const QString& table)>& tableRights);
    ~LimitedAccount();
    LimitedAccount(const LimitedAccount&) = delete;
    LimitedAccount& operator=(const LimitedAccount&) = delete;

    ConnectionValues params() const;

private:
    TestDatabase& m_db;
    QString m_user;
};

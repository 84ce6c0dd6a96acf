/*
 * Creates a MySQL account with only the rights it is given on the test database, hands out
 * connection values for it, and drops the account when destroyed. The account is made through the
 * test database's own connection, so the database must already exist.
 */
#include "support/LimitedAccount.h"

#include "base/Error.h"

LimitedAccount::LimitedAccount(TestDatabase& db, const QString& databaseRights,
                               const std::function<QString(const QString&)>& tableRights)
    : m_db(db), m_user(QStringLiteral("w_") + db.name().right(20))
{
    // The user name ends in the database name's last 20 characters, so t_4321_0 gives w_t_4321_0.
    // DROP comes first to clear an account left by an earlier run.
    const QString account = QStringLiteral("'%1'@'127.0.0.1'").arg(m_user);
    db.exec(QStringLiteral("DROP USER IF EXISTS ") + account);
    db.exec(QStringLiteral("CREATE USER %1 IDENTIFIED BY 'ward-pass'").arg(account));
    if (!databaseRights.isEmpty())
        db.exec(QStringLiteral("GRANT %1 ON %2.* TO %3").arg(databaseRights, db.name(), account));
    for (const QVector<QVariant>& row : db.query(QStringLiteral("SHOW TABLES")).rows) {
        const QString table = row.value(0).toString();
        const QString rights = tableRights(table);
        if (!rights.isEmpty())
            db.exec(
                QStringLiteral("GRANT %1 ON %2.%3 TO %4").arg(rights, db.name(), table, account));
    }
}

LimitedAccount::~LimitedAccount()
{
    try {
        m_db.exec(QStringLiteral("DROP USER IF EXISTS '%1'@'127.0.0.1'").arg(m_user));
    } catch (const Error&) {
        // a stopped server takes its accounts' sessions with it
    }
}

ConnectionValues LimitedAccount::params() const
{
    ConnectionValues p = m_db.params();
    p.user = m_user;
    p.password = QStringLiteral("ward-pass");
    return p;
}

#pragma once

#include <QString>

namespace brovan::core {

class PgConnection;

// Everything between construction and commit() is stored together or not at all: the destructor
// rolls back whatever was not committed, and a connection lost on the way leaves the server to
// roll it back itself.
class PgTransaction {
public:
    // Begins; `settings` (SET LOCAL ...) go in the same round trip. Throws the connection's
    // failure() when the transaction cannot begin.
    explicit PgTransaction(PgConnection& connection, const QString& settings = {});
    ~PgTransaction();
    PgTransaction(const PgTransaction&) = delete;
    PgTransaction& operator=(const PgTransaction&) = delete;

    // Throws the connection's failure() when the server refuses the commit or the connection is
    // lost; after a lost connection nobody here can tell whether the commit arrived.
    void commit();

private:
    PgConnection& mConnection;
    bool mOpen = true;
};

} // namespace brovan::core

#pragma once

#include "platform/odbc_connection.h"

namespace crearbd::platform {

// A manual transaction on a connection that rolls back when it goes out of scope unless
// commit() ran: a failure anywhere in between leaves the server as it was, without a
// catch of its own.
//
//     Transaction transaction(connection);
//     ...statements...
//     transaction.commit();
class Transaction {
  public:
    explicit Transaction(OdbcConnection& connection) : connection_(connection) {
        connection_.begin();
    }
    ~Transaction() {
        if (connection_.inTransaction()) connection_.rollbackQuietly();
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void commit() { connection_.commit(); }

  private:
    OdbcConnection& connection_;
};

}  // namespace crearbd::platform

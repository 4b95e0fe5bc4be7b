// SPDX-License-Identifier: GPL-3.0-or-later
// A look into a PostgreSQL database through libpq alone, beside the archive's own code.
#pragma once

#include <libpq-fe.h>

#include <string>

namespace teska::testing {

// Runs sql in the database that conninfo names (a URI or "key=value" pairs): the first
// column of its first row as text, "" when it gives none, or "error: " and the reason.
inline std::string QueryFirstValue(const std::string& conninfo, const std::string& sql) {
  PGconn* conn = PQconnectdb(conninfo.c_str());
  std::string value;
  if (PQstatus(conn) != CONNECTION_OK) {
    value = std::string("error: ") + PQerrorMessage(conn);
  } else {
    PGresult* result = PQexec(conn, sql.c_str());
    const ExecStatusType status = PQresultStatus(result);
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
      value = std::string("error: ") + PQresultErrorMessage(result);
    } else if (PQntuples(result) > 0 && PQnfields(result) > 0) {
      value = PQgetvalue(result, 0, 0);
    }
    PQclear(result);
  }
  PQfinish(conn);
  return value;
}

}  // namespace teska::testing

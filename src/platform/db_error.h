#pragma once

#include <stdexcept>
#include <string>

namespace crearbd::platform {

// The one failure type of the data-access layer: what went wrong, the SQLSTATE and the
// server's (or driver's) own text, and the statement that was running, if any.
// what() joins them, so that an error box or a failing test shows everything.
class DbError : public std::runtime_error {
  public:
    explicit DbError(std::string serverText, std::string sqlState = {}, std::string statement = {});

    const std::string& serverText() const { return serverText_; }
    const std::string& sqlState() const { return sqlState_; }
    const std::string& statement() const { return statement_; }

  private:
    std::string serverText_;
    std::string sqlState_;
    std::string statement_;
};

}  // namespace crearbd::platform

#pragma once

#include <string>
#include <string_view>

namespace crearbd::platform {

// The form in which PostgreSQL keeps a password for SCRAM-SHA-256 logins:
// "SCRAM-SHA-256$<iterations>:<salt>$<StoredKey>:<ServerKey>", all base64. Unlike the md5
// form it does not depend on the role's name, so one verifier serves every role that logs in
// with the same password; unlike the password it cannot be used to log in, nor turned back
// into it other than by guessing. The server accepts it as given in CREATE ROLE ... PASSWORD
// and checks logins against it (md5 logins in pg_hba.conf included).
class ScramVerifier {
  public:
    static constexpr int kIterations = 4096;

    // A verifier of `password` with a fresh random 16-byte salt.
    static std::string of(std::string_view password);
    // The verifier with the given salt (raw bytes): what the server would store.
    static std::string of(std::string_view password, std::string_view salt, int iterations);

    // The bytes the key is derived from: the password prepared as the server prepares it
    // (SASLprep for UTF-8 text, the bytes as they are when that does not apply).
    static std::string prepared(std::string_view password);
};

}  // namespace crearbd::platform

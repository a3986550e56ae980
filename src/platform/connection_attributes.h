#pragma once

#include <string>
#include <utility>
#include <vector>

namespace crearbd::platform {

// An ordered list of ODBC connection attributes, turned into the connection string that
// the driver manager and psqlODBC read. A value that holds a character the string gives
// a meaning to (";", "{", "}", "=", "%", "+", blanks at either end) is written in braces, with "}"
// doubled, so that it can never end the attribute early; psqlODBC takes a braced value
// literally. A value added with `addRaw` is written as it stands: its caller has encoded it.
class ConnectionAttributes {
  public:
    ConnectionAttributes& add(std::string key, std::string value);
    ConnectionAttributes& addRaw(std::string key, std::string value);

    std::string toConnectionString() const;

    // The value with every byte other than an ASCII letter or digit written as "%" and two
    // lower-case hexadecimal digits: the form psqlODBC decodes in an unbraced PWD.
    static std::string percentEncoded(const std::string& value);

  private:
    struct Attribute {
        std::string key;
        std::string value;
        bool raw = false;
    };
    std::vector<Attribute> attributes_;
};

}  // namespace crearbd::platform

#pragma once

// Writes Jet 4 (.mdb) files from scratch, for tests and benchmarks: tables without
// indexes, with any number of rows and data pages, long memos on long-value pages and an
// optional database password. What it writes reads back exactly through libmdb and the
// mdb-* tools.
//
//     MdbWriter w;
//     auto& t = w.addTable("Contrato", {{"IdRuta", ColumnType::Integer},
//                                       {"Nombre", ColumnType::Text, 35}});
//     t.addRow({Value::integer(1), Value::text("Peña")});
//     w.setPassword("secreto");
//     w.write("/var/tmp/Corsal.mdb");
//
// Rows are encoded when they are added (a value that does not fit its column throws
// std::invalid_argument at once), so a million rows take about the file's size in memory.
//
// Besides plain rows, a table can hold the two kinds of row that a file edited over the
// years carries: a deleted row (its bytes still on the page, its entry in the page's row
// offset table flagged 0x8000) and a relocated row (a row that grew past its page's free
// space: its own slot, flagged 0x4000, keeps only a 4-byte pointer to the row's data —
// row number, then the page number in 3 bytes — and the data sits in another slot flagged
// 0x8000, so that a scan of the pages skips it and reaches it only through the pointer).

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace crearbd::test::mdb {

enum class ColumnType {
    Boolean,   // Yes/No: kept in the null mask, never null
    Byte,      // 0..255
    Integer,   // 16 bits
    Long,      // 32 bits
    Currency,  // int64 = value x 10 000
    Single,
    Double,
    DateTime,  // days since 1899-12-30 as a double
    Numeric,   // Decimal: precision and scale from the column
    Binary,    // up to 255 raw bytes
    Text,      // up to `length` characters (1..255, default 255)
    Memo,      // long text
    Ole,       // long raw bytes
};

struct Column {
    std::string name;  // UTF-8
    ColumnType type = ColumnType::Long;
    int length = 0;      // Text: maximum characters (0 = 255); Binary: bytes (0 = 255)
    int precision = 18;  // Numeric only
    int scale = 0;       // Numeric only
};

// A value as given by a test. Its column's type decides how it is stored.
class Value {
  public:
    enum class Kind { Null, Boolean, Integer, Currency, Number, Date, Text, Bytes, Decimal };

    static Value null() { return Value(Kind::Null); }
    static Value boolean(bool b);
    // Byte, Integer, Long; also Currency, Single, Double and Numeric (converted exactly).
    static Value integer(std::int64_t i);
    // Currency as value x 10 000 (Value::currency(-12345678) is -1234.5678).
    static Value currency(std::int64_t tenThousandths);
    // Single (narrowed to float) or Double.
    static Value number(double d);
    // Date/Time from its parts; a date before 1899-12-30 is stored as -(days + time),
    // the way Access stores it.
    static Value date(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);
    // Date/Time as the stored double itself.
    static Value jetDate(double days);
    static Value text(std::string utf8);  // Text and Memo
    static Value bytes(std::string raw);  // Binary and Ole
    // Numeric from decimal text ("-123.45"); it must fit the column's precision and scale.
    static Value decimal(std::string text);

    Kind kind() const { return kind_; }
    bool isNull() const { return kind_ == Kind::Null; }
    std::int64_t integerValue() const { return integer_; }
    double numberValue() const { return number_; }
    const std::string& textValue() const { return text_; }

  private:
    explicit Value(Kind kind) : kind_(kind) {}
    Kind kind_;
    std::int64_t integer_ = 0;
    double number_ = 0;
    std::string text_;
};

// The stored double of a date and time, as Access encodes it.
double jetDateOf(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);

// Where the data of a relocated row goes.
enum class RowPlacement {
    LaterPage,  // a page of its own kind after all the table's other rows
    SamePage,   // the slot right after its pointer, on the same page
};

class MdbTable {
  public:
    MdbTable(std::string name, std::vector<Column> columns);
    ~MdbTable();
    MdbTable(const MdbTable&) = delete;
    MdbTable& operator=(const MdbTable&) = delete;

    // Encodes and keeps one row; throws std::invalid_argument when a value does not fit.
    MdbTable& addRow(const std::vector<Value>& values);
    // A row deleted after it was written: its bytes (and its long values) stay in the file,
    // its slot is flagged deleted, and the table's row count leaves it out.
    MdbTable& addDeletedRow(const std::vector<Value>& values);
    // A live row whose data was moved: at its place in the table's order a slot of
    // `pointerSlot` bytes (at least 4) holds the pointer, flagged 0x4000, the rest zero; the
    // data goes where `placement` says, in a slot flagged 0x8000.
    MdbTable& addRelocatedRow(const std::vector<Value>& values,
                              RowPlacement placement = RowPlacement::LaterPage,
                              std::size_t pointerSlot = 4);

    const std::string& name() const { return name_; }
    const std::vector<Column>& columns() const { return columns_; }
    // The live rows (plain and relocated), as the table definition counts them.
    std::size_t rowCount() const;

    struct Encoded;  // the encoded rows and long values (internal)
    const Encoded& encoded() const { return *encoded_; }

  private:
    void encodeRow(const std::vector<Value>& values);

    std::string name_;
    std::vector<Column> columns_;
    std::unique_ptr<Encoded> encoded_;
};

class MdbWriter {
  public:
    MdbWriter();
    ~MdbWriter();

    // A user table; the reference stays valid as long as the writer.
    MdbTable& addTable(std::string name, std::vector<Column> columns);
    // The database password (at most 20 characters; empty = none).
    void setPassword(std::string utf8);
    // The creation date kept in the header (it also keys the password's mask).
    void setCreationDate(double jetDays) { creationDate_ = jetDays; }
    // The table as dropped: its row in the catalog (MSysObjects) is written deleted, while
    // its definition and pages stay in the file, as they do until the file is compacted.
    void dropTable(const MdbTable& table);
    // The table's catalog row written relocated (to a later page of the catalog).
    void relocateCatalogRow(const MdbTable& table);

    // Writes the whole file, replacing any earlier one. Throws std::runtime_error on
    // an I/O error.
    void write(const std::filesystem::path& path) const;

  private:
    std::vector<std::unique_ptr<MdbTable>> tables_;
    std::vector<const MdbTable*> dropped_;
    std::vector<const MdbTable*> relocatedInCatalog_;
    std::u16string password_;
    double creationDate_ = 45292.4375;  // 2024-01-01 10:30
};

}  // namespace crearbd::test::mdb

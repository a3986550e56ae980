/*
 * Opens a source table for the desktop reader and applies the migration rules of the target
 * database while the rows are read. openSourceQuery returns one of three things: the plain table,
 * the in-memory newest-voucher record set, or a PreparedTable around the table. A PreparedTable
 * puts the column type's zero in place of a null in patched fields, and skips rows whose key is
 * not among the parent keys collected beforehand. keyOf turns values into Keys, so numbers compare
 * by value and texts ignoring case. The parent keys and the kept-row count come from full passes
 * made before the returned table's first row is read, so recordCount matches the filtered rows.
 */
#include "lector/source_query.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/desktop/desktop_error.h"
#include "platform/desktop/jet_text.h"
#include "platform/win1252.h"
#include "rules/source_rules.h"

namespace crearbd::lector {
namespace {

using rules::NullPatch;
using rules::nullPatchesFor;
using rules::OrphanRule;
using rules::orphanRuleFor;

using platform::DesktopColumn;
using platform::DesktopError;
using platform::DesktopRecords;
using platform::DesktopType;
using platform::FieldValue;

// Both names go through the same folding, so a rule written in another case still matches the
// source's table or column.
bool sameName(std::string_view a, std::string_view b) {
    return platform::jet::foldedName(a) == platform::jet::foldedName(b);
}

// A Numeric value's decimal text as a number, whatever the process locale says.
double decimalValue(const std::string& text) {
    double value = 0;
    // from_chars ignores the locale and always reads '.' as the decimal point.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // A parse error, including out of range, or any text after the number rejects the value. For
    // example, "12.5x" stops at 'x', so end is not the string's end and std::invalid_argument
    // names the text.
    if (error != std::errc() || end != text.data() + text.size()) {
        throw std::invalid_argument("Valor numérico no válido: " + text);
    }
    return value;
}

std::size_t requireField(const DesktopRecords& records, const DesktopDatabase& source,
                         std::string_view table, std::string_view column) {
    // A missing column is reported as a DesktopError of kind NoSuchTable, carrying the file's path
    // and both names.
    const auto index = records.fieldIndex(column);
    if (!index) {
        throw DesktopError(DesktopError::Kind::NoSuchTable, source.path(),
                           "no tiene la columna \"" + std::string(column) + "\" en la tabla \"" +
                               std::string(table) + "\".");
    }
    return *index;
}

// A value as the orphan rule and max() compare it: numbers by value, texts ignoring case.
struct Key {
    // Being first, this flag orders the defaulted comparison, so every text Key sorts before every
    // numeric one. A text never equals a number, even when it reads like one.
    bool numeric = false;
    double number = 0;
    std::string text;
    // Member-wise ordering, used by std::set lookups in the orphan filter and by the
    // newest-voucher comparison.
    auto operator<=>(const Key&) const = default;
};

// A null yields nullopt. True maps to -1.0 and false to 0.0. Currency 12345 ten-thousandths
// becomes 1.2345, and a date compares by its days. A Decimal is parsed and can throw. Texts are
// case-folded, while binary data is compared byte for byte.
std::optional<Key> keyOf(const FieldValue& v) {
    struct Visitor {
        std::optional<Key> operator()(std::monostate) const { return std::nullopt; }
        std::optional<Key> operator()(bool b) const { return Key{true, b ? -1.0 : 0.0, {}}; }
        std::optional<Key> operator()(std::uint8_t x) const { return Key{true, double(x), {}}; }
        std::optional<Key> operator()(std::int16_t x) const { return Key{true, double(x), {}}; }
        std::optional<Key> operator()(std::int32_t x) const { return Key{true, double(x), {}}; }
        std::optional<Key> operator()(platform::Currency c) const {
            return Key{true, static_cast<double>(c.tenThousandths) / 10000.0, {}};
        }
        std::optional<Key> operator()(float x) const { return Key{true, double(x), {}}; }
        std::optional<Key> operator()(double x) const { return Key{true, x, {}}; }
        std::optional<Key> operator()(platform::DateTime t) const { return Key{true, t.days, {}}; }
        std::optional<Key> operator()(const platform::Decimal& d) const {
            return Key{true, decimalValue(d.text), {}};
        }
        std::optional<Key> operator()(const std::string& s) const {
            return Key{false, 0, platform::win1252::foldCase(s)};
        }
        std::optional<Key> operator()(const platform::Bytes& b) const {
            return Key{false, 0, b.data};
        }
    };
    return std::visit(Visitor{}, v);
}

// A table read through the rules: null patches on some fields, an optional set of
// parent keys that its rows must match.
class PreparedTable : public DesktopRecords {
  public:
    // field is the child column's index in the filtered table. parents holds the keys a row's
    // value must be among.
    struct Filter {
        std::size_t field;
        std::set<Key> parents;
    };

    // zeros is indexed by field, and an engaged entry marks a patched column. recordCount is taken
    // as given. skipOrphans runs here, so the first current row is already a kept one.
    PreparedTable(DesktopTable table, std::vector<std::optional<FieldValue>> zeros,
                  std::optional<Filter> filter, std::size_t recordCount)
        : table_(std::move(table)),
          zeros_(std::move(zeros)),
          filter_(std::move(filter)),
          recordCount_(recordCount) {
        skipOrphans();
    }

    const std::vector<DesktopColumn>& columns() const override { return table_.columns(); }
    // Returns the caller's number rather than the table's own. Under a filter, this is the
    // kept-row count from openSourceQuery's counting pass.
    std::size_t recordCount() const override { return recordCount_; }
    bool eof() const override { return table_.eof(); }
    // Skipping after every advance means no orphan row is ever current, and eof turns true after
    // the last kept row.
    void next() override {
        table_.next();
        skipOrphans();
    }
    // A patched column never reads as null.
    bool isNull(std::size_t field) const override {
        return table_.isNull(field) && !patched(field);
    }
    FieldValue value(std::size_t field) const override {
        if (patched(field) && table_.isNull(field)) return *zeros_[field];
        return table_.value(field);
    }
    void appendText(std::size_t field, std::string& out) const override {
        if (patched(field) && table_.isNull(field)) {
            platform::appendFieldText(*zeros_[field], out);
            return;
        }
        table_.appendText(field, out);
    }
    // A patched null writes its zero's text and reports true, whatever the underlying field would
    // say.
    bool appendField(std::size_t field, std::string& out) const override {
        if (patched(field) && table_.isNull(field)) {
            platform::appendFieldText(*zeros_[field], out);
            return true;
        }
        return table_.appendField(field, out);
    }

    // Whether the current row of `table` stays under `filter`.
    static bool keeps(const DesktopRecords& table, const Filter& filter) {
        // A null child key keeps the row. Otherwise the row stays only when its key is a parent
        // key: with parents {3, 7}, a key of 7 stays and 9 is skipped.
        const auto key = keyOf(table.value(filter.field));
        return !key || filter.parents.count(*key) != 0;
    }

  private:
    // Fields past the end of zeros_ count as unpatched.
    bool patched(std::size_t field) const { return field < zeros_.size() && zeros_[field]; }
    void skipOrphans() {
        // Without a filter, every row passes through.
        if (!filter_) return;
        while (!table_.eof() && !keeps(table_, *filter_)) table_.next();
    }

    // Owns the underlying table; every override reads and advances through it.
    DesktopTable table_;
    std::vector<std::optional<FieldValue>> zeros_;
    std::optional<Filter> filter_;
    std::size_t recordCount_;
};

// The parent keys of an orphan rule; nullopt when a parent's value is null (then, with
// NOT IN, no row is left out).
std::optional<std::set<Key>> parentKeys(const DesktopDatabase& source, const OrphanRule& rule) {
    // Any null parent value gives nullopt, even after other keys were collected. Duplicate parent
    // values collapse in the set.
    DesktopTable parents = source.table(rule.parentTable);
    const std::size_t field = requireField(parents, source, rule.parentTable, rule.parentColumn);
    std::set<Key> keys;
    for (; !parents.eof(); parents.next()) {
        const auto key = keyOf(parents.value(field));
        if (!key) return std::nullopt;
        keys.insert(*key);
    }
    return keys;
}

}  // namespace

std::unique_ptr<DesktopRecords> openSourceQuery(const DesktopDatabase& source,
                                                std::string_view database, std::string_view table) {
    // An empty database name means no rules at all: the table is returned unwrapped.
    if (database.empty()) return std::make_unique<DesktopTable>(source.table(table));
    // Compared exactly, without the case folding used for the rule tables.
    if (table == rules::kNewestVoucherEntry) return newestVoucher(source);

    // The tables share one reading session: the orphan rule's passes (over the parents,
    // then over this table to count what stays) end before the rows are read.
    std::optional<PreparedTable::Filter> filter;
    std::optional<std::size_t> count;
    const OrphanRule* rule = orphanRuleFor(database);
    // The orphan rule applies only when its table is this one, compared by folded name.
    if (rule && sameName(rule->table, table)) {
        std::size_t field = 0;
        {
            const DesktopTable pass = source.table(table);
            field = requireField(pass, source, rule->table, rule->column);
        }
        // When parentKeys gives nullopt, filter and count stay empty, and the table is read whole
        // with its own record count.
        if (auto parents = parentKeys(source, *rule)) {
            filter = PreparedTable::Filter{field, std::move(*parents)};
            std::size_t kept = 0;
            // A second full pass counts the rows that stay. For example, 10 rows with 3 orphans
            // gives 7.
            for (DesktopTable pass = source.table(table); !pass.eof(); pass.next()) {
                if (PreparedTable::keeps(pass, *filter)) ++kept;
            }
            count = kept;
        }
    }

    DesktopTable rows = source.table(table);
    // One empty slot per field, so a column with no patch stays unpatched.
    std::vector<std::optional<FieldValue>> zeros(rows.fieldCount());
    for (const NullPatch& patch : nullPatchesFor(database)) {
        if (!sameName(patch.table, table)) continue;
        // A patch naming a missing column throws.
        const std::size_t field = requireField(rows, source, patch.table, patch.column);
        zeros[field] = platform::zeroOf(rows.columns()[field].type);
    }
    // Uses the kept count under a filter, or the table's own count otherwise.
    const std::size_t records = count.value_or(rows.recordCount());
    return std::make_unique<PreparedTable>(std::move(rows), std::move(zeros), std::move(filter),
                                           records);
}

std::unique_ptr<DesktopRecords> newestVoucher(const DesktopDatabase& source) {
    constexpr std::string_view kTable = "Recibo_Pago";
    DesktopTable vouchers = source.table(kTable);
    const std::size_t id = requireField(vouchers, source, kTable, "idvalepagorec");
    const std::size_t month = requireField(vouchers, source, kTable, "idmesano");
    const std::size_t reader = requireField(vouchers, source, kTable, "idlector");
    const std::size_t year = requireField(vouchers, source, kTable, "ano");

    const auto& cols = vouchers.columns();
    // The columns follow the query's select list. The id, month, reader and year columns keep the
    // source's definitions, and the constant ones are declared here.
    std::vector<DesktopColumn> columns = {
        cols[id],
        cols[month],
        cols[reader],
        {"fecha", DesktopType::DateTime, 8},
        cols[year],
        {"vale", DesktopType::Long, 4},
        {"cantidad", DesktopType::Long, 4},
        {"importe", DesktopType::Long, 4},
        {"enproceso", DesktopType::Boolean, 1},
    };
    // Read once, so every row carries the same date.
    const FieldValue day = platform::today();
    std::optional<Key> newest;
    std::vector<std::vector<FieldValue>> rows;
    for (; !vouchers.eof(); vouchers.next()) {
        const auto key = keyOf(vouchers.value(id));
        // Rows with a null id are skipped, as are rows below the highest key seen so far.
        if (!key || (newest && *key < *newest)) continue;
        // A strictly higher key drops the rows kept so far, while an equal one adds to them. For
        // ids 5, 9, 9, 3: the first row holds 5, then 9 clears it, the second 9 adds a row, and 3
        // is skipped, leaving two rows.
        if (!newest || *newest < *key) rows.clear();
        newest = key;
        rows.push_back({vouchers.value(id), vouchers.value(month), vouchers.value(reader), day,
                        vouchers.value(year), std::int32_t{0}, std::int32_t{0}, std::int32_t{0},
                        false});
    }
    // The result is held in memory, with no ties to the source table.
    return std::make_unique<platform::DesktopRecordSet>(std::move(columns), std::move(rows));
}

}  // namespace crearbd::lector

#pragma once

// The desktop source: a Jet (.mdb) file, Corsal.mdb or Empres.mdb, read by a helper
// program of the tool, crearbd-lector, started for it (see reader_process.h). The tool
// itself never parses more of the file than its header: a damaged or hostile file can
// bring down, hang or exhaust only the helper, and every such failure becomes a
// DesktopError that says the file is damaged or unreadable.
//
//     auto source = DesktopSource::open("/datos/Corsal.mdb", claveCorsalMdb);
//     DesktopRows rows = source.query("Corsal", "Contrato", reader::Form::Fields);
//     for (; !rows.eof(); rows.next()) { rows.isNull(0); rows.text(1); }
//
// The file is opened once, when it is chosen; the helper reads it through that same
// descriptor, first the whole of it (its tables and their row counts come from that
// check), then the rows of each table the migration asks for. verifyUnchanged() tells
// whether the file is still the one checked, so that what is migrated is what was checked.
// The file is never modified (it is the office's only copy).

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/desktop/desktop_error.h"
#include "platform/desktop/desktop_records.h"
#include "platform/desktop/reader_protocol.h"

namespace crearbd::platform {

class ReaderProcess;

// How the helper runs. The defaults are the tool's (reader_protocol.h); tests make them
// small.
struct ReaderSettings {
    // The helper program; empty: crearbd-lector beside the running executable, or in
    // ../libexec/crearbd from it when installed.
    std::string program;
    // The whole-file check must end within this, whatever size the file claims.
    std::chrono::milliseconds checkDeadline = reader::kDefaultCheckDeadline;
    // While the tool waits for rows, the helper must send the next message within this.
    std::chrono::milliseconds idleDeadline = reader::kDefaultIdleDeadline;
    // All the rows of one query must have come within tableDeadline, plus
    // tableDeadlinePerMiB for each MiB of the file.
    std::chrono::milliseconds tableDeadline = reader::kDefaultTableDeadline;
    std::chrono::milliseconds tableDeadlinePerMiB = reader::kDefaultTableDeadlinePerMiB;
    // The helper's address space and CPU time.
    std::size_t memoryBytes = reader::kDefaultMemoryBytes;
    unsigned cpuSeconds = reader::kDefaultCpuSeconds;
    // The helper's whole environment ("NAME=value"); the tool passes none of its own.
    std::vector<std::string> environment;
    // Called about every 50 ms while the tool waits for the helper (the window paints).
    std::function<void()> whileWaiting;
};

// One table of the file, as the check found it.
using DesktopTableInfo = reader::TableInfo;

// The rows of one query, read forwards as the helper sends them. In Form::Fields they are
// DesktopRecords whose values are their texts (value() gives the text as std::string); in
// Form::CopyText they come as lines of the bulk-load file through nextLines(). The record
// count is exact from the start. Any failure of the helper throws DesktopError.
class DesktopRows : public DesktopRecords {
  public:
    DesktopRows(DesktopRows&&) noexcept;
    DesktopRows& operator=(DesktopRows&&) = delete;
    // Reads what the helper still has to send of this query (it is then ready for the next).
    ~DesktopRows() override;

    const std::vector<DesktopColumn>& columns() const override { return columns_; }
    std::size_t recordCount() const override { return recordCount_; }

    // Form::Fields
    bool eof() const override { return ended_; }
    void next() override;
    bool isNull(std::size_t field) const override;
    FieldValue value(std::size_t field) const override;
    void appendText(std::size_t field, std::string& out) const override;
    bool appendField(std::size_t field, std::string& out) const override;

    // Form::CopyText: the next batch of whole lines and how many rows they hold; false at
    // the end. The view is valid until the next call.
    bool nextLines(std::string_view& lines, std::size_t& rows);

  private:
    friend class DesktopSource;
    DesktopRows(const class DesktopSource& source, reader::Form form,
                std::vector<DesktopColumn> columns);
    reader::Message take(std::string_view& payload);
    [[noreturn]] void malformed();
    void receive();
    void end();
    void finish(std::uint64_t sent);
    const std::string_view& cell(std::size_t field) const;

    const DesktopSource* source_;
    reader::Form form_;
    std::vector<DesktopColumn> columns_;
    std::size_t recordCount_ = 0;
    std::uint64_t rowsReceived_ = 0;
    std::chrono::steady_clock::time_point deadline_;  // for the whole query
    bool ended_ = false;
    std::vector<std::string_view> cells_;  // the current row (Form::Fields)
    std::vector<bool> nulls_;
    std::string row_;  // the bytes the cells point into
};

class DesktopSource {
  public:
    // Opens `path`, checks that it is a Jet file that keeps `password` (or none), and has
    // the helper read all of it. Throws DesktopError: Missing, Unreadable, NotADatabase,
    // Unsupported, WrongPassword, or Damaged for whatever the helper found or suffered.
    static DesktopSource open(const std::string& path, const std::string& password,
                              ReaderSettings settings = {});

    DesktopSource(DesktopSource&&) noexcept;
    DesktopSource& operator=(DesktopSource&&) noexcept;
    ~DesktopSource();

    const std::string& path() const;
    const std::vector<DesktopTableInfo>& tables() const;
    std::vector<std::string> tableNames() const;
    // A table by name, ignoring case (ASCII and accented letters alike); null when none.
    const DesktopTableInfo* table(std::string_view name) const;
    bool hasTable(std::string_view name) const { return table(name) != nullptr; }

    // The rows of `table` as the migration into `database` reads them (its null patches,
    // its orphan rule, the newest payment voucher: source_preparation.h); with an empty
    // `database`, the table as it is. One query at a time. Throws DesktopError
    // (NoSuchTable for a table or column the file lacks, Damaged, Changed).
    DesktopRows query(std::string_view database, std::string_view table, reader::Form form) const;

    // Throws DesktopError (Changed) unless the file, through the kept descriptor and through
    // its path, is still the one checked: the same file (device and inode), size,
    // modification and change times.
    void verifyUnchanged() const;

    // False once the helper has failed (the source must be chosen again).
    bool usable() const;

    // The helper's process id (for tests).
    int readerPid() const;

  private:
    friend class DesktopRows;
    struct Impl;
    explicit DesktopSource(std::unique_ptr<Impl> impl);
    // A failure of the helper, reported as the file having changed when it has.
    [[noreturn]] void failed(const DesktopError& e) const;
    std::unique_ptr<Impl> impl_;
};

}  // namespace crearbd::platform

/*
 * Serves delimited text files as tables behind plain handles. Opening reads the file into an
 * OpenTable and registers it; later calls find it by handle, lock it and run one action on it. The
 * file is written here only by a commit, while a rollback reads it again. Each call leaves its
 * result code in a variable of the calling thread, which dbfileLASTERROR returns unchanged, so it
 * must be asked on the same thread before the next call.
 */
#include "platform/dbfile/dbfile.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/base/never_destroyed.h"
#include "platform/dbfile/table_file.h"

namespace korvane::platform {

namespace {

struct OpenTable {
    OpenTable(std::string file, char separator, std::int32_t columns)
        : path(std::move(file)), table(separator, columns) {}

    // Held for a whole call, callbacks included, which may enter the same table again.
    std::recursive_mutex lock;
    std::string path;
    DelimitedTable table;
};

// The open tables by handle. Handles count up and skip 0 and those still in use.
class HandleRegistry {
  public:
    // 0 is never given out because dbfileOPEN returns it for failure. The first table gets 1, and
    // counting goes on from the last handle, so a closed table's handle is not given to the very
    // next one.
    DbFileHandle add(std::shared_ptr<OpenTable> table) {
        std::lock_guard guard(lock_);
        do {
            ++next_;
        } while (next_ == 0 || tables_.count(next_) != 0);
        tables_.emplace(next_, std::move(table));
        return next_;
    }
    // The caller gets a share in the table, not a bare pointer: a close on another thread cannot
    // destroy it during a call. The registry's lock covers the lookup only, so a long call on one
    // table does not hold up the others.
    std::shared_ptr<OpenTable> find(DbFileHandle handle) {
        std::lock_guard guard(lock_);
        const auto it = tables_.find(handle);
        return it == tables_.end() ? nullptr : it->second;
    }
    bool remove(DbFileHandle handle) {
        std::lock_guard guard(lock_);
        return tables_.erase(handle) != 0;
    }

  private:
    std::mutex lock_;
    DbFileHandle next_ = 0;
    std::map<DbFileHandle, std::shared_ptr<OpenTable>> tables_;
};

// Never destroyed: a table looked up while the process ends through exit() (a call's journal
// entry reaching a list) still finds its handle.
HandleRegistry& registry() {
    static NeverDestroyed<HandleRegistry> instance;
    return instance.get();
}

thread_local std::int32_t lastError = kDbFileOk;

std::int32_t report(std::int32_t code) {
    lastError = code;
    return code;
}

// Runs action(table) under the table's lock, or reports kDbFileNotOpen.
template <typename Action>
std::int32_t withTable(DbFileHandle handle, Action action) {
    // Declared before the guard and so destroyed after it: if the table was closed meanwhile, even
    // by its own callback, the mutex is unlocked before the last share lets the table go.
    const std::shared_ptr<OpenTable> open = registry().find(handle);
    if (!open) {
        return report(kDbFileNotOpen);
    }
    std::lock_guard guard(open->lock);
    // Reported after the action has ended, so calls made by a callback inside it do not leave
    // their code as this call's last error.
    return report(action(*open));
}

// The text is read into a local string first, so a failed read leaves the table as it was; a
// rollback that fails keeps the uncommitted changes.
std::int32_t reload(OpenTable& open) {
    std::string text;
    if (const std::int32_t code = readTableFile(open.path, text); code != kDbFileOk) {
        return code;
    }
    open.table.adopt(std::move(text));
    return kDbFileOk;
}

std::int32_t runSelect(DbFileHandle handle, SelectQuery query, DbFileFieldCallback callback,
                       void* user) {
    return withTable(handle, [&](OpenTable& open) {
        // Without a callback the select still runs, and its result code is still returned.
        return open.table.select(query, [&](const DeliveredField& f) {
            if (callback != nullptr) {
                callback(f.colsInDatabase, f.rowDatabase, f.colDatabase, f.rowResult, f.colResult,
                         f.text.c_str(), user);
            }
        });
    });
}

// A null string counts as an empty one, since std::string must not be built from null.
SelectQuery makeQuery(const char* search, const char* searchColumns, const char* selectColumns,
                      std::int32_t row, std::uint32_t flags) {
    SelectQuery query;
    query.search = search != nullptr ? search : "";
    query.searchColumns = searchColumns != nullptr ? searchColumns : "";
    query.selectColumns = selectColumns != nullptr ? selectColumns : "";
    query.row = row;
    query.flags = flags;
    return query;
}

// A null line with length 0 is accepted as an empty line. Negative lengths must be refused here,
// before the cast to size_t turns -1 into an enormous length.
bool validLine(const char* line, std::int32_t length) {
    return length >= 0 && (line != nullptr || length == 0);
}

}  // namespace

DbFileHandle dbfileOPEN(const char* path, std::uint16_t columnCount, char separator) {
    if (path == nullptr || *path == '\0' || separator == '\r' || separator == '\n' ||
        separator == '\0') {
        report(kDbFileInvalidParam);
        return 0;
    }
    auto open = std::make_shared<OpenTable>(path, separator, columnCount);
    // The table is filled before it is registered, so no other thread can find it half loaded and
    // a failed read leaves no handle behind.
    if (const std::int32_t code = reload(*open); code != kDbFileOk) {
        report(code);
        return 0;
    }
    report(kDbFileOk);
    return registry().add(std::move(open));
}

// Closing writes nothing, so changes that were not committed are lost. A call still running on the
// table finishes first, as it holds its own share.
std::int32_t dbfileCLOSE(DbFileHandle handle) {
    return report(registry().remove(handle) ? kDbFileOk : kDbFileNotOpen);
}

std::int32_t dbfileCOMMIT(DbFileHandle handle) {
    return withTable(handle, [](OpenTable& open) {
        // An unchanged table is not written, so the file stays untouched.
        if (!open.table.modified()) {
            return kDbFileOk;
        }
        const std::int32_t code = writeTableFile(open.path, open.table.save());
        // Marked as saved only after the write succeeded; after a failure the table still counts
        // as modified and the commit can be repeated.
        if (code == kDbFileOk) {
            open.table.markSaved();
        }
        return code;
    });
}

std::int32_t dbfileROLLBACK(DbFileHandle handle) {
    return withTable(handle, reload);
}

std::int32_t dbfileINSERT(DbFileHandle handle, const char* line, std::int32_t length) {
    if (!validLine(line, length)) {
        return report(kDbFileInvalidParam);
    }
    return withTable(handle, [&](OpenTable& open) {
        return open.table.insert(std::string_view(line, static_cast<std::size_t>(length)));
    });
}

std::int32_t dbfileUPDATE(DbFileHandle handle, std::int32_t row, const char* line,
                          std::int32_t length) {
    if (!validLine(line, length)) {
        return report(kDbFileInvalidParam);
    }
    return withTable(handle, [&](OpenTable& open) {
        return open.table.update(row, std::string_view(line, static_cast<std::size_t>(length)));
    });
}

std::int32_t dbfileDELETE(DbFileHandle handle, std::int32_t row) {
    return withTable(handle, [&](OpenTable& open) { return open.table.remove(row); });
}

std::int32_t dbfileINFO(DbFileHandle handle, std::int32_t* rows, std::int32_t* columns) {
    // Checked before the lookup, so null pointers give kDbFileInvalidParam even for a handle that
    // is not open. With an unknown handle neither output is written.
    if (rows == nullptr || columns == nullptr) {
        return report(kDbFileInvalidParam);
    }
    return withTable(handle, [&](OpenTable& open) {
        *rows = open.table.rowCount();
        *columns = open.table.columnCount();
        return kDbFileOk;
    });
}

std::int32_t dbfileSELECT(DbFileHandle handle, const char* search, const char* searchColumns,
                          const char* selectColumns, std::int32_t row, std::uint32_t flags,
                          DbFileFieldCallback callback, void* user) {
    return runSelect(handle, makeQuery(search, searchColumns, selectColumns, row, flags), callback,
                     user);
}

std::int32_t dbfileCOMPARESELECT(DbFileHandle handle, const char* search, const char* searchColumns,
                                 const char* selectColumns, std::int32_t row, std::uint32_t flags,
                                 DbFileFieldCallback callback, DbFileCompareCallback compare,
                                 void* user) {
    if (compare == nullptr) {
        return report(kDbFileInvalidParam);
    }
    SelectQuery query = makeQuery(search, searchColumns, selectColumns, row, flags);
    // Wraps the C callback for the query. The function pointer and `user` are captured by value,
    // and the same `user` also goes to the field callback.
    query.compare = [compare, user](const std::string& text, const std::string& field,
                                    std::int32_t column) {
        return compare(text.c_str(), field.c_str(), column, user);
    };
    return runSelect(handle, std::move(query), callback, user);
}

std::int32_t dbfileLASTERROR() {
    return lastError;
}

}  // namespace korvane::platform

/*
 * Wraps one MySQL client connection that speaks euckr and counts the connections open in the
 * process. Open sets the time limits and TCP before connecting, and the destructor closes the
 * handle and lowers the count. Text statements go through execute, which checks the length, copies
 * the statement into a zero-filled buffer and records the rows matched; select builds on execute.
 * Prepared statements bind values or a BLOB instead of putting them into the text. Every call
 * first clears its error state, so errorText and errorNumber describe only the last call, drawn
 * from the own message, the prepared statement's number or the handle's error.
 */
#include "storage/DbConnection.h"

#include "app/CLocaleFormat.h"
#include "app/Cp949.h"

#include <mysql.h>

#include <cstdarg>
#include <cstdlib>
#include <cstring>

std::atomic<int> CDbConnection::s_openCount{0};

namespace {

// "Rows matched: N" of an UPDATE's info text; -1 when the text holds none.
long long MatchedFromInfo(const char* info) {
    if (info == nullptr) {
        return -1;
    }
    const char* found = std::strstr(info, "Rows matched:");
    if (found == nullptr) {
        return -1;
    }
    // strtoll skips the space after the colon: an UPDATE info of "Rows matched: 3  Changed: 0
    // Warnings: 0" gives 3.
    return std::strtoll(found + std::strlen("Rows matched:"), nullptr, 10);
}

}  // namespace

std::unique_ptr<CDbConnection> CDbConnection::Open(const DbProfile& profile) {
    // A blank host is refused before mysql_init, so no handle exists to close.
    if (profile.host.trimmed().isEmpty()) {
        return nullptr;
    }
    MYSQL* handle = mysql_init(nullptr);
    if (handle == nullptr) {
        return nullptr;
    }
    const unsigned connectTimeout = kDbConnectTimeout_s;
    const unsigned readTimeout = kDbReadTimeout_s;
    const unsigned writeTimeout = kDbWriteTimeout_s;
    // The options must be set before mysql_real_connect to take effect on this connection.
    mysql_options(handle, MYSQL_OPT_CONNECT_TIMEOUT, &connectTimeout);
    mysql_options(handle, MYSQL_OPT_READ_TIMEOUT, &readTimeout);
    mysql_options(handle, MYSQL_OPT_WRITE_TIMEOUT, &writeTimeout);
    const unsigned protocol = MYSQL_PROTOCOL_TCP;
    mysql_options(handle, MYSQL_OPT_PROTOCOL, &protocol);
    // The UTF-8 copies stay alive until mysql_real_connect has returned, because it reads their
    // raw pointers.
    const QByteArray host = profile.host.toUtf8();
    const QByteArray user = profile.user.toUtf8();
    const QByteArray password = profile.password.toUtf8();
    const QByteArray database = profile.database.toUtf8();
    if (mysql_real_connect(handle, host.constData(), user.constData(), password.constData(),
                           database.constData(), static_cast<unsigned>(profile.port), nullptr,
                           0) == nullptr) {
        // A handle that failed to connect is closed here, because no CDbConnection exists yet to
        // close it and the open count was never raised.
        mysql_close(handle);
        return nullptr;
    }
    // The object is built before the character set calls, so the handle is closed and the count
    // lowered on every later path.
    std::unique_ptr<CDbConnection> connection(new CDbConnection(handle));
    mysql_query(handle, "set names euckr");
    // The client must know the character set too, or its escaping would not see CP949's
    // two-byte characters as one.
    mysql_set_character_set(handle, "euckr");
    return connection;
}

CDbConnection::CDbConnection(st_mysql* handle) : m_handle(handle) {
    // Raised only here, after a successful connect, and lowered only in the destructor, so the
    // count matches the number of live objects.
    ++s_openCount;
}

CDbConnection::~CDbConnection() {
    mysql_close(m_handle);
    --s_openCount;
}

int CDbConnection::openCount() {
    return s_openCount.load();
}

QByteArray CDbConnection::escape(const QString& text) const {
    const QByteArray raw = ToCp949(text);
    // Escaping can at most double every byte, plus a terminator: a 7-byte "O'Brien" gets a 15-byte
    // buffer and comes back 8 bytes long.
    QByteArray escaped(raw.size() * 2 + 1, '\0');
    const unsigned long length =
        mysql_real_escape_string(m_handle, escaped.data(), raw.constData(), raw.size());
    escaped.truncate(static_cast<qsizetype>(length));
    return escaped;
}

bool CDbConnection::fits(const QByteArray& statement, std::size_t bufferSize) {
    // The buffer's last byte is kept for the terminator: with 2048, a 2047-byte statement fits,
    // while a 2048-byte one is refused and the message names 2047 as the maximum.
    if (static_cast<std::size_t>(statement.size()) < bufferSize) {
        return true;
    }
    m_ownError =
        QStringLiteral("SQL 문장이 너무 깁니다 (%1 바이트, 최대 %2 바이트). 보내지 않았습니다.")
            .arg(statement.size())
            .arg(bufferSize - 1);
    return false;
}

bool CDbConnection::execute(const QByteArray& statement, std::size_t bufferSize) {
    m_ownError.clear();
    m_stmtErrno = 0;
    // The resets come before the length check, so a refused statement leaves no earlier error or
    // count behind.
    m_rowsMatched = -1;
    if (!fits(statement, bufferSize)) {
        return false;
    }
    // Zero-filling makes the copied statement end with a terminator, which is always there because
    // fits() left at least one byte free.
    std::vector<char> buffer(bufferSize, '\0');
    std::memcpy(buffer.data(), statement.constData(), static_cast<std::size_t>(statement.size()));
    if (mysql_query(m_handle, buffer.data()) != 0) {
        // On a server rejection m_ownError stays empty, so errorText() falls back to mysql_error.
        return false;
    }
    // Without CLIENT_FOUND_ROWS an UPDATE counts only the rows whose values changed; saving the
    // same values again must not read as "no such row".
    const long long matched = MatchedFromInfo(mysql_info(m_handle));
    // Statements whose info has no "Rows matched:" part, such as INSERT or DELETE, fall back to
    // the affected row count.
    m_rowsMatched = matched >= 0 ? matched : static_cast<long long>(mysql_affected_rows(m_handle));
    return true;
}

bool CDbConnection::select(const QByteArray& statement, std::vector<DbRow>& rows,
                           std::size_t bufferSize) {
    // rows is emptied first, so on failure the caller never sees rows from an earlier call.
    rows.clear();
    if (!execute(statement, bufferSize)) {
        return false;
    }
    MYSQL_RES* result = mysql_store_result(m_handle);
    if (result == nullptr) {
        // A statement without a result set has no rows; a failed fetch is a failure.
        return mysql_field_count(m_handle) == 0;
    }
    const unsigned int columns = mysql_num_fields(result);
    while (MYSQL_ROW fetched = mysql_fetch_row(result)) {
        const unsigned long* lengths = mysql_fetch_lengths(result);
        DbRow row;
        row.reserve(columns);
        for (unsigned int i = 0; i < columns; ++i) {
            // mysql_fetch_lengths gives exact lengths, so values that contain zero bytes are kept
            // whole.
            row.push_back(fetched[i] == nullptr
                              ? QByteArray()
                              : QByteArray(fetched[i], static_cast<qsizetype>(lengths[i])));
        }
        rows.push_back(std::move(row));
    }
    mysql_free_result(result);
    return true;
}

bool CDbConnection::executeWithBlob(const QByteArray& statement, const QByteArray& blob) {
    m_ownError.clear();
    m_stmtErrno = 0;
    MYSQL_STMT* prepared = mysql_stmt_init(m_handle);
    if (prepared == nullptr) {
        return false;
    }
    if (mysql_stmt_prepare(prepared, statement.constData(),
                           static_cast<unsigned long>(statement.size())) != 0) {
        // Failures of the prepared statement are kept in m_ownError and m_stmtErrno, because
        // mysql_error on the handle does not describe them.
        m_ownError = QString::fromUtf8(mysql_stmt_error(prepared));
        m_stmtErrno = mysql_stmt_errno(prepared);
        mysql_stmt_close(prepared);
        return false;
    }
    MYSQL_BIND bind;
    std::memset(&bind, 0, sizeof bind);
    unsigned long length = static_cast<unsigned long>(blob.size());
    bind.buffer_type = MYSQL_TYPE_BLOB;
    bind.buffer = const_cast<char*>(blob.constData());
    bind.buffer_length = length;
    // length and blob are read only during the execute below, so locals are enough to hold them.
    bind.length = &length;
    bind.is_null = nullptr;
    const bool executed =
        mysql_stmt_bind_param(prepared, &bind) == 0 && mysql_stmt_execute(prepared) == 0;
    if (!executed) {
        m_ownError = QString::fromUtf8(mysql_stmt_error(prepared));
        m_stmtErrno = mysql_stmt_errno(prepared);
    }
    mysql_stmt_close(prepared);
    return executed;
}

bool CDbConnection::selectPrepared(const QByteArray& statement, const std::vector<DbParam>& params,
                                   std::vector<DbRow>& rows) {
    rows.clear();
    m_ownError.clear();
    m_stmtErrno = 0;
    MYSQL_STMT* prepared = mysql_stmt_init(m_handle);
    if (prepared == nullptr) {
        m_ownError = QStringLiteral("out of memory");
        return false;
    }
    // Every failure after init goes through this lambda, which records the statement's error and
    // frees the statement.
    const auto fail = [&] {
        m_ownError = FromCp949(QByteArray(mysql_stmt_error(prepared)));
        m_stmtErrno = mysql_stmt_errno(prepared);
        mysql_stmt_close(prepared);
        return false;
    };
    if (mysql_stmt_prepare(prepared, statement.constData(),
                           static_cast<unsigned long>(statement.size())) != 0) {
        return fail();
    }
    // A count mismatch is reported as the own error with error number 0, and nothing is bound or
    // sent.
    if (mysql_stmt_param_count(prepared) != params.size()) {
        m_ownError = QStringLiteral("the statement takes %1 values, %2 given")
                         .arg(mysql_stmt_param_count(prepared))
                         .arg(params.size());
        mysql_stmt_close(prepared);
        return false;
    }
    // Bound buffers must stay where they are until the statement has run.
    std::vector<QByteArray> texts(params.size());
    std::vector<long long> integers(params.size());
    std::vector<unsigned long> lengths(params.size());
    std::vector<MYSQL_BIND> binds(params.size());
    for (std::size_t i = 0; i < params.size(); ++i) {
        std::memset(&binds[i], 0, sizeof binds[i]);
        if (params[i].kind == DbParam::Kind::Integer) {
            integers[i] = params[i].integer;
            binds[i].buffer_type = MYSQL_TYPE_LONGLONG;
            binds[i].buffer = &integers[i];
        } else {
            texts[i] = ToCp949(params[i].text);
            lengths[i] = static_cast<unsigned long>(texts[i].size());
            binds[i].buffer_type = MYSQL_TYPE_STRING;
            binds[i].buffer = texts[i].data();
            binds[i].buffer_length = lengths[i];
            binds[i].length = &lengths[i];
        }
    }
    // A statement with no '?' skips the bind call but still runs.
    if ((!binds.empty() && mysql_stmt_bind_param(prepared, binds.data()) != 0) ||
        mysql_stmt_execute(prepared) != 0 || mysql_stmt_store_result(prepared) != 0) {
        return fail();
    }
    const unsigned columns = mysql_stmt_field_count(prepared);
    if (columns == 0) {
        // Statements without a result set, such as an UPDATE, succeed with rows left empty.
        mysql_stmt_close(prepared);
        return true;
    }
    // Every column is fetched as text into a buffer of this size; a longer value is fetched
    // again whole.
    constexpr unsigned long kColumnBuffer = 256;
    std::vector<std::vector<char>> buffers(columns, std::vector<char>(kColumnBuffer));
    std::vector<unsigned long> sizes(columns);
    std::vector<my_bool> nulls(columns);
    std::vector<my_bool> truncated(columns);
    std::vector<MYSQL_BIND> results(columns);
    for (unsigned i = 0; i < columns; ++i) {
        std::memset(&results[i], 0, sizeof results[i]);
        results[i].buffer_type = MYSQL_TYPE_STRING;
        results[i].buffer = buffers[i].data();
        results[i].buffer_length = kColumnBuffer;
        results[i].length = &sizes[i];
        results[i].is_null = &nulls[i];
        results[i].error = &truncated[i];
    }
    if (mysql_stmt_bind_result(prepared, results.data()) != 0) {
        return fail();
    }
    for (;;) {
        const int fetched = mysql_stmt_fetch(prepared);
        if (fetched == MYSQL_NO_DATA) {
            break;
        }
        // A value longer than its buffer makes fetch return MYSQL_DATA_TRUNCATED rather than 1, so
        // that row goes on to the refetch below.
        if (fetched == 1) {
            return fail();
        }
        DbRow row;
        row.reserve(columns);
        for (unsigned i = 0; i < columns; ++i) {
            if (nulls[i]) {
                row.emplace_back();
            } else if (sizes[i] <= kColumnBuffer) {
                row.emplace_back(buffers[i].data(), static_cast<qsizetype>(sizes[i]));
            } else {
                QByteArray whole(static_cast<qsizetype>(sizes[i]), '\0');
                MYSQL_BIND again;
                std::memset(&again, 0, sizeof again);
                unsigned long length = sizes[i];
                again.buffer_type = MYSQL_TYPE_STRING;
                again.buffer = whole.data();
                again.buffer_length = sizes[i];
                again.length = &length;
                // Column i of the current row is fetched again from offset 0 into a buffer of its
                // full length.
                if (mysql_stmt_fetch_column(prepared, &again, i, 0) != 0) {
                    return fail();
                }
                row.push_back(whole);
            }
        }
        rows.push_back(std::move(row));
    }
    // Reached only after MYSQL_NO_DATA, when every row has been fetched.
    mysql_stmt_close(prepared);
    return true;
}

unsigned CDbConnection::errorNumber() const {
    if (m_stmtErrno != 0) {
        return m_stmtErrno;
    }
    // An own message with no statement number, from a too-long statement, a count mismatch or out
    // of memory, gives 0 rather than the handle's older errno.
    return m_ownError.isEmpty() ? mysql_errno(m_handle) : 0;
}

QString CDbConnection::errorText() const {
    if (!m_ownError.isEmpty()) {
        return m_ownError;
    }
    return FromCp949(QByteArray(mysql_error(m_handle)));
}

QByteArray SqlFormat(const char* format, ...) {
    va_list args;
    va_start(args, format);
    // Formats in the C locale, so numbers are written the same way whatever the process locale is.
    QByteArray text = FormatCLocaleV(format, args);
    va_end(args);
    return text;
}

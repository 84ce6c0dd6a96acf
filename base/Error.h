#pragma once
// The one error type of the program: a text someone can act on. Database failures carry the
// server's or the client library's own message unchanged.
#include <QByteArray>
#include <QString>
#include <exception>

class Error : public std::exception
{
public:
    explicit Error(QString text, unsigned int code = 0)
        : m_text(std::move(text)), m_utf8(m_text.toUtf8()), m_code(code)
    {
    }
    const QString& text() const { return m_text; }
    const char* what() const noexcept override { return m_utf8.constData(); }
    // The server's or the client library's error number; 0 for the program's own errors.
    unsigned int code() const { return m_code; }

private:
    QString m_text;
    QByteArray m_utf8;
    unsigned int m_code = 0;
};

// The connection to the database failed (lost, timed out, down), or was never made: unlike a
// statement the server refused, nothing more can be sent on it until it is opened again.
class ConnectionError : public Error
{
public:
    explicit ConnectionError(QString text, unsigned int code = 0, bool neverOpened = false)
        : Error(std::move(text), code), m_neverOpened(neverOpened)
    {
    }
    // No connection was ever made in this run (the settings are wrong, or the dialog was left).
    bool neverOpened() const { return m_neverOpened; }

private:
    bool m_neverOpened = false;
};

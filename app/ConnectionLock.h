#pragma once
// The status bar's lock beside the server's name: closed when the connection to the HIS database
// is encrypted, open when it is not, with the detail (protocol and cipher, or why not) as its tool
// tip; nothing before a connection is open.
#include "db/ConnectionTls.h"

class QLabel;

void showConnectionLock(QLabel& lock, bool open, const TlsState& tls);
// The tool tip's text.
QString connectionLockText(const TlsState& tls);

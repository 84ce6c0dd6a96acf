#pragma once
// The operating system behind the Platform seam. Windows, where the nurses work, answers through
// its own calls (SystemPlatformWindows.cpp); elsewhere Qt covers the need and the resolver does
// the host lookup (SystemPlatform.cpp).
#include "base/Platform.h"

#include <functional>

class SystemPlatform final : public Platform
{
public:
    QString computerName() override;
    HostLookup lookUpHost() override;
    QString tempFolder() override;
    QString executablePath() override;
    bool runProgram(const QString& verb, const QString& file, const QString& parameters,
                    ShowMode show, const QString& folder) override;
    bool internetAvailable() override;
};

// The internet check on Windows, from the system's connection state: with a connection marked
// as configured (flag 0x40) the machine is online when a public address opens; otherwise when
// the state could be read and is not marked offline (flag 0x20).
bool internetFromConnectionState(bool stateRead, unsigned long flags,
                                 const std::function<bool()>& publicAddressOpens);

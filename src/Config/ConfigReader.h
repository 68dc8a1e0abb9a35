#pragma once
// The process-wide in-memory copy of Setup.ini. Creation and release are serialised; the
// returned handle keeps the instance alive even when another thread releases it meanwhile. A thread
// with its own set of process objects (TThreadObjects) has its own instance.
#include <memory>
#include <string>

#include "Config/IniFile.h"

namespace kor {

// Get-or-create: the first call parses the file at path; later calls return the same instance
// and ignore their path.
std::shared_ptr<TmiFile> GetConfigReader(const std::string& path);
// The current instance, or null when none exists.
std::shared_ptr<TmiFile> ConfigReader();
// Drops the instance; the next GetConfigReader creates a new one.
void ReleaseConfigReader();

} // namespace kor

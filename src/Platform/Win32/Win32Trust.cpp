// Authenticode checks through WinVerifyTrust: no user interface and no revocation checks (the
// installer runs on machines without a connection, where a revocation fetch can only fail).
#include "Platform/Win32/Win32Trust.h"

#include <initializer_list>

#include "Module/Utility/Log.h"
#include "Platform/Win32/WinApi.h"
#include "Platform/Win32/WinText.h"

#include <softpub.h>
#include <wintrust.h>

namespace kor {
namespace {

// Verification state lives between the verify and close calls; closing always follows.
class TrustCheck {
public:
    explicit TrustCheck(const std::wstring& path) {
        m_file.cbStruct = sizeof(m_file);
        m_file.pcwszFilePath = path.c_str();
        m_data.cbStruct = sizeof(m_data);
        m_data.dwUIChoice = WTD_UI_NONE;
        m_data.fdwRevocationChecks = WTD_REVOKE_NONE;
        m_data.dwUnionChoice = WTD_CHOICE_FILE;
        m_data.pFile = &m_file;
        m_data.dwProvFlags = WTD_REVOCATION_CHECK_NONE | WTD_CACHE_ONLY_URL_RETRIEVAL;
    }
    ~TrustCheck() {
        if (!m_verified) return;
        m_data.dwStateAction = WTD_STATEACTION_CLOSE;
        WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &m_action, &m_data);
    }
    TrustCheck(const TrustCheck&) = delete;
    TrustCheck& operator=(const TrustCheck&) = delete;

    LONG Verify() {
        m_data.dwStateAction = WTD_STATEACTION_VERIFY;
        m_verified = true;
        return WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &m_action, &m_data);
    }

private:
    GUID m_action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    WINTRUST_FILE_INFO m_file{};
    WINTRUST_DATA m_data{};
    bool m_verified = false;
};

bool IsAnyOf(long code, std::initializer_list<HRESULT> codes) {
    for (HRESULT c : codes)
        if (code == c) return true;
    return false;
}

class Win32Trust final : public ITrust {
public:
    SignatureVerdict VerifySignature(const std::string& path) override {
        const std::wstring wide = ToWide(path);
        if (wide.empty() || GetFileAttributesW(wide.c_str()) == INVALID_FILE_ATTRIBUTES) {
            LogApiError("WinVerifyTrust", path, GetLastError());
            return SignatureVerdict::Unknown;
        }
        TrustCheck check(wide);
        SetLastError(ERROR_SUCCESS);
        const LONG result = check.Verify();
        const DWORD lastError = GetLastError();
        const SignatureVerdict verdict = VerdictFromTrustResult(result, lastError);
        if (verdict != SignatureVerdict::Valid)
            LogLine("WinVerifyTrust " + path + ": " + VerdictName(verdict) + " (result " +
                    std::to_string(static_cast<unsigned long>(result)) + ")");
        return verdict;
    }
};

} // namespace

SignatureVerdict VerdictFromTrustResult(long result, unsigned long lastError) {
    if (result == ERROR_SUCCESS) return SignatureVerdict::Valid;
    // "No signature" also stands for a file the subject packages could not open; the last error
    // tells the two apart.
    if (result == TRUST_E_NOSIGNATURE)
        return IsAnyOf(static_cast<long>(lastError), {TRUST_E_NOSIGNATURE, TRUST_E_SUBJECT_FORM_UNKNOWN,
                                                      TRUST_E_PROVIDER_UNKNOWN, ERROR_SUCCESS})
                   ? SignatureVerdict::Unsigned
                   : SignatureVerdict::Unknown;
    // A file of a kind that carries no Authenticode signature.
    if (result == TRUST_E_SUBJECT_FORM_UNKNOWN) return SignatureVerdict::Unsigned;
    if (IsAnyOf(result, {TRUST_E_PROVIDER_UNKNOWN, TRUST_E_ACTION_UNKNOWN, TRUST_E_SYSTEM_ERROR}))
        return SignatureVerdict::Unknown;
    // Everything else the trust and certificate facility reports concerns the signature or its chain.
    if (HRESULT_FACILITY(result) == FACILITY_CERT) return SignatureVerdict::Invalid;
    if (IsAnyOf(result, {TRUST_E_NO_SIGNER_CERT, TRUST_E_COUNTER_SIGNER, TRUST_E_CERT_SIGNATURE,
                         TRUST_E_TIME_STAMP, TRUST_E_BAD_DIGEST, TRUST_E_BASIC_CONSTRAINTS,
                         TRUST_E_FINANCIAL_CRITERIA, CRYPT_E_SECURITY_SETTINGS, CRYPT_E_REVOKED}))
        return SignatureVerdict::Invalid;
    // An unreadable signature blob.
    if ((static_cast<unsigned long>(result) & 0xFFFFF000ul) == 0x80093000ul) return SignatureVerdict::Invalid;
    return SignatureVerdict::Unknown;
}

std::unique_ptr<ITrust> MakeWin32Trust() {
    return std::make_unique<Win32Trust>();
}

} // namespace kor

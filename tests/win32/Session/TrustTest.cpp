// Signature verdicts of WinVerifyTrust: a copy of the fake installer signed at build time with a
// self-signed certificate (tests/CMakeLists.txt), the same copy altered, an unsigned program, a
// file of a kind that carries no signature and a missing file.
//
// Where Wine 8 and Windows differ the test asserts each one's answer and says so:
// - self-signed: Windows does not trust the root (CERT_E_UNTRUSTEDROOT, Invalid); Wine accepts
//   the chain and answers 0 (Valid).
// A text file gets TRUST_E_SUBJECT_FORM_UNKNOWN from both (Unsigned); Wine answers a file of a
// few bytes with ERROR_INVALID_PARAMETER instead, which the adapter takes as Unknown.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Platform/Win32/Win32Machine.h"
#include "Platform/Win32/Win32Trust.h"
#include "Platform/Win32/WinApi.h"
#include "Platform/Win32/WinHost.h"
#include "Platform/Win32/WinText.h"
#include "TestSupport.h"

#include <softpub.h>
#include <wintrust.h>

using namespace kor;

namespace {

std::string ProgramFolder() {
    std::wstring path(32768, L'\0');
    path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
    return FromWide(path.substr(0, path.find_last_of(L'\\') + 1));
}

std::string Copy(const std::string& from, const kortest::TempDir& dir, const std::string& name) {
    const std::string to = dir.Path() + "\\" + name;
    EXPECT_TRUE(CopyFileW(ToWide(from).c_str(), ToWide(to).c_str(), FALSE)) << from;
    return to;
}

TEST(Win32Trust, VerdictsForSignedAlteredAndUnsignedFiles) {
    const std::string signedSetup = ProgramFolder() + "fakesetup-signed.exe";
    ASSERT_TRUE(std::filesystem::exists(std::filesystem::u8path(signedSetup))) << signedSetup;
    kortest::TempDir dir;
    const std::string selfSigned = Copy(signedSetup, dir, "selfsigned.exe");
    // One byte of the code changed after signing: the digest no longer matches.
    const std::string altered = Copy(signedSetup, dir, "altered.exe");
    {
        std::fstream f(std::filesystem::u8path(altered), std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(2000);
        f.put('\x90');
    }
    const std::string unsignedExe = Copy(ProgramFolder() + "fakesetup.exe", dir, "unsigned.exe");
    const std::string text = dir.Path() + "\\notes.txt";
    std::ofstream(std::filesystem::u8path(text)) << "no signature here\n";

    const bool wine = RunningUnderWine();
    const struct {
        std::string path;
        SignatureVerdict verdict;
    } cases[] = {
        {selfSigned, wine ? SignatureVerdict::Valid : SignatureVerdict::Invalid},
        {altered, SignatureVerdict::Invalid},
        {unsignedExe, SignatureVerdict::Unsigned},
        {text, SignatureVerdict::Unsigned},
        {dir.Path() + "\\missing.exe", SignatureVerdict::Unknown},
        {"", SignatureVerdict::Unknown},
    };
    auto trust = MakeWin32Trust();
    for (const auto& c : cases)
        EXPECT_EQ(VerdictName(trust->VerifySignature(c.path)), std::string(VerdictName(c.verdict))) << c.path;
}

TEST(Win32Trust, ResultsMapToVerdicts) {
    const struct {
        long result;
        unsigned long lastError;
        SignatureVerdict verdict;
    } cases[] = {
        {ERROR_SUCCESS, 0xEA, SignatureVerdict::Valid},
        {TRUST_E_NOSIGNATURE, static_cast<unsigned long>(TRUST_E_NOSIGNATURE), SignatureVerdict::Unsigned},
        {TRUST_E_NOSIGNATURE, static_cast<unsigned long>(TRUST_E_SUBJECT_FORM_UNKNOWN),
         SignatureVerdict::Unsigned},
        {TRUST_E_NOSIGNATURE, static_cast<unsigned long>(TRUST_E_PROVIDER_UNKNOWN),
         SignatureVerdict::Unsigned},
        // "No signature" because the file could not be read.
        {TRUST_E_NOSIGNATURE, ERROR_SHARING_VIOLATION, SignatureVerdict::Unknown},
        {TRUST_E_SUBJECT_FORM_UNKNOWN, 0, SignatureVerdict::Unsigned},
        {TRUST_E_PROVIDER_UNKNOWN, 0, SignatureVerdict::Unknown},
        {TRUST_E_ACTION_UNKNOWN, 0, SignatureVerdict::Unknown},
        {TRUST_E_SYSTEM_ERROR, 0, SignatureVerdict::Unknown},
        {CERT_E_UNTRUSTEDROOT, 0, SignatureVerdict::Invalid},
        {CERT_E_CHAINING, 0, SignatureVerdict::Invalid},
        {CERT_E_EXPIRED, 0, SignatureVerdict::Invalid},
        {TRUST_E_EXPLICIT_DISTRUST, 0, SignatureVerdict::Invalid},
        {TRUST_E_SUBJECT_NOT_TRUSTED, 0, SignatureVerdict::Invalid},
        {TRUST_E_BAD_DIGEST, 0, SignatureVerdict::Invalid},
        {TRUST_E_CERT_SIGNATURE, 0, SignatureVerdict::Invalid},
        {CRYPT_E_SECURITY_SETTINGS, 0, SignatureVerdict::Invalid},
        {CRYPT_E_ASN1_BADTAG, 0, SignatureVerdict::Invalid},
        {ERROR_INVALID_PARAMETER, 0, SignatureVerdict::Unknown},
        {ERROR_PATH_NOT_FOUND, 0, SignatureVerdict::Unknown},
        {E_OUTOFMEMORY, 0, SignatureVerdict::Unknown},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VerdictName(VerdictFromTrustResult(c.result, c.lastError)),
                  std::string(VerdictName(c.verdict)))
            << std::hex << c.result << " / " << c.lastError;
}

} // namespace
